#include "kit/components/switch_progress_panel.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/kit_test_support.h"
#include "kit/widgets/text_widget.h"
#include "switch_progress_panel_readout.h"
#include "title_bar_test_support.h"

#include <QEasingCurve>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

using S = SwitchTaskStatus;
using testing::rowStatuses;
using testing::rowTexts;
using testing::titleText;

class SwitchProgressPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
  }
  void TearDown() override { Translations::instance().reset(); }

  static SwitchProgressState progressOf(double progress) {
    SwitchProgressState state;
    state.progress = progress;
    return state;
  }

  ScopedManualTime time;
};

TEST_F(SwitchProgressPanelTest, ShowsTheTitleThePercentageAndOneRowPerStep) {
  SwitchProgressPanel panel;
  EXPECT_EQ(panel.percentText()->text(), QStringLiteral("0%"));
  EXPECT_FALSE(panel.currentOperationText()->isVisibleTo(&panel));

  panel.setState({.title = QStringLiteral("Switching to Futures mode"),
                  .progress = (1 + 0.45) / 6 * 100,
                  .rows = {{"switch_mode_config", S::success},
                           {"refresh_market_quotes", S::running},
                           {"switch_market_ws", S::pending},
                           {"switch_account_ws", S::failed},
                           {"switch_chart", S::pending},
                           {"switch_data_list", S::pending}}});
  EXPECT_EQ(titleText(panel), QStringLiteral("Switching to Futures mode"));
  EXPECT_EQ(panel.percentText()->text(), QStringLiteral("24%"));
  EXPECT_FALSE(panel.currentOperationText()->isVisibleTo(&panel));
  EXPECT_EQ(rowStatuses(panel), (std::vector<S>{S::success, S::running, S::pending, S::failed, S::pending, S::pending}));
  EXPECT_EQ(rowTexts(panel), (QStringList{"Switch mode config", "Refresh market quotes", "Switch market WS",
                                        "Switch account WS", "Switch chart", "Switch data list"}));
  const auto rowTitles = panel.rowTitles();
  EXPECT_EQ(rowTitles[3]->textColor(), KitColor(SwitchProgressPanel::kFailedTitleColor).resolve());
  EXPECT_NE(rowTitles[1]->textColor(), KitColor(SwitchProgressPanel::kFailedTitleColor).resolve());

  SwitchProgressState over = panel.state();
  over.progress = 140;  // shown clamped
  panel.setState(over);
  EXPECT_EQ(panel.percentText()->text(), QStringLiteral("100%"));
}

TEST_F(SwitchProgressPanelTest, ShowsTheCurrentOperationWhenGivenOne) {
  SwitchProgressPanel panel;
  panel.setState({.title = QStringLiteral("Switching to account Binance / spot"),
                  .progress = 22.5,
                  .currentOperation = QString::fromUtf8("Current operation：Check permission"),
                  .rows = {{"Check permission", S::running}, {"persist_login_account_state", S::pending}}});
  EXPECT_TRUE(panel.currentOperationText()->isVisibleTo(&panel));
  EXPECT_EQ(panel.currentOperationText()->text(), QString::fromUtf8("Current operation：Check permission"));
  EXPECT_EQ(panel.percentText()->text(), QStringLiteral("23%"));
  EXPECT_EQ(rowStatuses(panel), (std::vector<S>{S::running, S::pending}));
  EXPECT_EQ(rowTexts(panel), (QStringList{"Check permission", "Switch login account"}));

  SwitchProgressState without = panel.state();
  without.currentOperation.reset();
  panel.setState(without);
  EXPECT_FALSE(panel.currentOperationText()->isVisibleTo(&panel));
}

TEST_F(SwitchProgressPanelTest, AnEqualStateKeepsTheShownRowsAndTitleBar) {
  SwitchProgressPanel panel;
  const SwitchProgressState state{.title = QStringLiteral("Switching"), .progress = 50,
                                  .rows = {{"switch_chart", S::running}}};
  panel.setState(state);
  WindowTitleBar* titleBar = panel.titleBar();
  SwitchStatusMark* mark = panel.rowMarks().at(0);
  panel.setState(state);
  EXPECT_EQ(panel.titleBar(), titleBar);
  EXPECT_EQ(panel.rowMarks().at(0), mark);

  SwitchProgressState next = state;
  next.rows[0].status = S::success;
  panel.setState(next);
  EXPECT_EQ(panel.titleBar(), titleBar) << "the title did not change";
  EXPECT_EQ(rowStatuses(panel), (std::vector<S>{S::success}));
}

TEST_F(SwitchProgressPanelTest, TheBarEasesOutCubicallyOver280Ms) {
  SwitchProgressPanel panel;
  SwitchProgressBar* bar = panel.progressBar();
  EXPECT_DOUBLE_EQ(bar->value(), 0);
  panel.setState(progressOf(50));
  EXPECT_DOUBLE_EQ(bar->target(), 0.5);
  EXPECT_DOUBLE_EQ(bar->value(), 0) << "the bar starts where it was";
  time->advance(140);
  EXPECT_NEAR(bar->value(), 0.5 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5), 1e-9);
  EXPECT_NEAR(bar->value(), 0.4375, 1e-9);
  time->advance(140);
  EXPECT_DOUBLE_EQ(bar->value(), 0.5);
  // A new value starts from where the bar is shown now.
  panel.setState(progressOf(100));
  EXPECT_DOUBLE_EQ(bar->value(), 0.5);
  time->advance(280);
  EXPECT_DOUBLE_EQ(bar->value(), 1.0);
  time->advance(SwitchProgressBar::kFrameMs);
  EXPECT_EQ(time->pendingCount(), 0u) << "the frame timer stops with the animation";
}

TEST_F(SwitchProgressPanelTest, CentresA400WideCard) {
  SwitchProgressPanel panel;
  panel.setState({.title = QStringLiteral("Switching to Spot mode"), .rows = {{"switch_chart", S::pending}}});
  panel.resize(1200, 800);
  panel.show();
  QCoreApplication::processEvents();
  const QRect card = panel.card()->geometry();
  EXPECT_EQ(card.width(), SwitchProgressPanel::kCardWidth);
  EXPECT_NEAR(card.center().x(), 600, 1);
  EXPECT_NEAR(card.center().y(), 400, 1);
  EXPECT_EQ(panel.titleBar()->height(), WindowTitleBar::kHeight);
  const QImage image = testing::renderWidget(panel);
  EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0) << "outside the card the mask shows through";
  EXPECT_GT(qAlpha(image.pixel(card.center())), 0);
}

TEST_F(SwitchProgressPanelTest, MarksDrawTheirStateAndOnlyTheRunningOneSpins) {
  struct Case {
    S status;
    QRgb fill;  // inside the mark, clear of the check and the exclamation line
    bool spins;
  };
  const Case cases[] = {
      {S::pending, 0, false},
      {S::running, 0, true},
      {S::success, KitColor(SwitchStatusMark::kSuccessColor).resolve().rgba(), false},
      {S::failed, KitColor(SwitchStatusMark::kFailedColor).resolve().rgba(), false},
  };
  for (const Case& c : cases) {
    SwitchStatusMark mark(c.status);
    const QImage image = testing::renderWidget(mark);
    const QRgb inside = image.pixel(4, 4);
    if (c.fill) {
      EXPECT_EQ(inside, c.fill) << int(c.status);
    } else {
      EXPECT_EQ(qAlpha(image.pixel(SwitchStatusMark::kSize / 2, SwitchStatusMark::kSize / 2)), 0)
          << "hollow: " << int(c.status);
    }
    const int before = mark.spinAngle();
    time->advance(SwitchStatusMark::kSpinStepMs * 2);
    EXPECT_EQ(mark.spinAngle() != before, c.spins) << int(c.status);
  }
  EXPECT_EQ(time->pendingCount(), 0u) << "a spinner stops with its mark";
}

// The marks and the bar paint with palette roles, their colours unchanged in
// the dark palette; another palette repaints them.
TEST_F(SwitchProgressPanelTest, MarksAndBarFollowThePalette) {
  const KitPalette dark = KitPalette::dark();
  EXPECT_EQ(dark[SwitchStatusMark::kPendingColor], QColor::fromRgba(0xFF8A8A8A));
  EXPECT_EQ(dark[SwitchStatusMark::kRunningColor], QColor::fromRgba(0xFFFF5714));
  EXPECT_EQ(dark[SwitchStatusMark::kSuccessColor], QColor::fromRgba(0xFF2EBD85));
  EXPECT_EQ(dark[SwitchStatusMark::kFailedColor], QColor::fromRgba(0xFFF6465D));
  EXPECT_EQ(dark[SwitchProgressBar::kTrackColor], QColor::fromRgba(0x33FFFFFF));
  EXPECT_EQ(dark[SwitchProgressBar::kFillColor], QColor::fromRgba(0xFFFF5714));
  EXPECT_EQ(dark[SwitchProgressPanel::kTitleColor], QColor::fromRgba(0xFFE0E0E0));
  KitPalette other = dark;
  other[SwitchStatusMark::kSuccessColor] = Qt::cyan;
  other[SwitchProgressBar::kTrackColor] = Qt::magenta;
  const testing::ScopedKitPalette shown(other);
  SwitchStatusMark mark(S::success);
  const QImage markPicture = testing::renderWidget(mark);
  SwitchProgressBar bar;
  bar.resize(200, SwitchProgressBar::kHeight);
  const QImage barPicture = testing::renderWidget(bar);
  EXPECT_EQ(markPicture.pixelColor(4, 4), QColor(Qt::cyan));
  EXPECT_EQ(barPicture.pixelColor(100, SwitchProgressBar::kHeight / 2), QColor(Qt::magenta));
}

}  // namespace
}  // namespace kw
