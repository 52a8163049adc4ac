#include "common/components/switch_progress_panel.h"

#include "common/components/window_bar.h"
#include "common/i18n/translation.h"
#include "common/services/accounts/api_account_service.h"
#include "common/services/settings/config_service.h"
#include "common/services/switching/switch_overlay_builder.h"
#include "common/widgets/text_widget.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "title_bar_test_support.h"

#include <QEasingCurve>

#include <gtest/gtest.h>

#include <memory>

namespace kw {
namespace {

using S = SwitchTaskStatus;
using detail::AccountSwitchTaskState;
using detail::MarketSwitchTaskState;

class SwitchProgressPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::instance().reset();
    Translation::ensureRegistered();
    Translations::instance().setLocale(kLocaleEnUs);
    ServiceRegistry::instance().reset();
    config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>());
    accounts = &ServiceRegistry::instance().put(std::make_unique<ApiAccountService>());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    SwitchOverlayBuilder::install({});
    Translations::instance().reset();
  }

  static std::vector<S> marks(const SwitchProgressPanel& panel) {
    std::vector<S> out;
    for (SwitchStatusMark* m : panel.rowMarks()) out.push_back(m->status());
    return out;
  }
  static QStringList titles(const SwitchProgressPanel& panel) {
    QStringList out;
    for (TextWidget* t : panel.rowTitles()) out << t->text();
    return out;
  }
  static QString titleOf(const SwitchProgressPanel& panel) { return panel.titleBar()->leftPart()->text(); }

  ScopedManualTime time;
  ConfigService* config = nullptr;
  ApiAccountService* accounts = nullptr;
};

TEST_F(SwitchProgressPanelTest, TheMarketPanelFollowsTheSwitchState) {
  std::unique_ptr<SwitchProgressPanel> panel(SwitchProgressPanel::forMarketMode(QStringLiteral("Spot")));
  EXPECT_EQ(titleOf(*panel), QStringLiteral("Switching to Spot mode")) << "the given mode while there is no target";
  EXPECT_EQ(panel->percentText()->text(), QStringLiteral("0%"));
  EXPECT_FALSE(panel->currentOperationText()->isVisibleTo(panel.get()));

  config->marketModeSwitchTarget().set(QStringLiteral(" Futures "));
  config->marketModeSwitchTasks().assign({{"mode", "switch_mode_config", S::success},
                                          {"quote", "refresh_market_quotes", S::running},
                                          {"market_ws", "switch_market_ws", S::pending},
                                          {"account_ws", "switch_account_ws", S::failed},
                                          {"chart", "switch_chart", S::pending},
                                          {"data_list", "switch_data_list", S::pending}});
  config->marketModeSwitchProgress().set((1 + 0.45) / 6 * 100);

  EXPECT_EQ(titleOf(*panel), QStringLiteral("Switching to Futures mode"));
  EXPECT_EQ(panel->percentText()->text(), QStringLiteral("24%"));
  EXPECT_EQ(marks(*panel), (std::vector<S>{S::success, S::running, S::pending, S::failed, S::pending, S::pending}));
  EXPECT_EQ(titles(*panel), (QStringList{"Switch mode config", "Refresh market quotes", "Switch market WS",
                                         "Switch account WS", "Switch chart", "Switch data list"}));
  const auto rowTitles = panel->rowTitles();
  EXPECT_EQ(rowTitles[3]->palette().color(QPalette::WindowText), QColor::fromRgba(SwitchProgressPanel::kFailedTitleColor));
  EXPECT_NE(rowTitles[1]->palette().color(QPalette::WindowText), QColor::fromRgba(SwitchProgressPanel::kFailedTitleColor));

  config->marketModeSwitchProgress().set(140);  // shown clamped
  EXPECT_EQ(panel->percentText()->text(), QStringLiteral("100%"));
}

TEST_F(SwitchProgressPanelTest, TheBarEasesOutCubicallyOver280Ms) {
  std::unique_ptr<SwitchProgressPanel> panel(SwitchProgressPanel::forMarketMode(QStringLiteral("Spot")));
  SwitchProgressBar* bar = panel->progressBar();
  EXPECT_DOUBLE_EQ(bar->value(), 0);
  config->marketModeSwitchProgress().set(50);
  EXPECT_DOUBLE_EQ(bar->target(), 0.5);
  EXPECT_DOUBLE_EQ(bar->value(), 0) << "the bar starts where it was";
  time->advance(140);
  EXPECT_NEAR(bar->value(), 0.5 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(0.5), 1e-9);
  EXPECT_NEAR(bar->value(), 0.4375, 1e-9);
  time->advance(140);
  EXPECT_DOUBLE_EQ(bar->value(), 0.5);
  // A new value starts from where the bar is shown now.
  config->marketModeSwitchProgress().set(100);
  EXPECT_DOUBLE_EQ(bar->value(), 0.5);
  time->advance(280);
  EXPECT_DOUBLE_EQ(bar->value(), 1.0);
  time->advance(SwitchProgressBar::kFrameMs);
  EXPECT_EQ(time->pendingCount(), 0u) << "the frame timer stops with the animation";
}

TEST_F(SwitchProgressPanelTest, TheAccountPanelShowsTheCurrentOperation) {
  std::unique_ptr<SwitchProgressPanel> panel(SwitchProgressPanel::forAccount(QStringLiteral("OKX / main")));
  EXPECT_EQ(titleOf(*panel), QStringLiteral("Switching to account OKX / main"));
  EXPECT_TRUE(panel->currentOperationText()->isVisibleTo(panel.get()));
  EXPECT_EQ(panel->currentOperationText()->text(), QString::fromUtf8("Current operation：Preparing"));

  accounts->accountSwitchTarget().set(QStringLiteral("Binance / spot"));
  accounts->accountSwitchCurrentItem().set(QStringLiteral("Check permission"));
  accounts->accountSwitchTasks().assign(
      {AccountSwitchTaskState{"precheck", "check_permission", "Check permission", S::running},
       AccountSwitchTaskState{"login", "persist_login_account_state", "switch_current_login_account_and_persist",
                              S::pending}});
  accounts->accountSwitchProgress().set(22.5);
  EXPECT_EQ(titleOf(*panel), QStringLiteral("Switching to account Binance / spot"));
  EXPECT_EQ(panel->currentOperationText()->text(), QString::fromUtf8("Current operation：Check permission"));
  EXPECT_EQ(panel->percentText()->text(), QStringLiteral("23%"));
  EXPECT_EQ(marks(*panel), (std::vector<S>{S::running, S::pending}));
  EXPECT_EQ(titles(*panel), (QStringList{"Check permission", "Switch login account"}));
}

TEST_F(SwitchProgressPanelTest, TheInstalledBuilderCentresA400WideCard) {
  SwitchProgressPanel::installAsSwitchOverlayBuilder();
  for (QObject* built : {ConfigService::changeMarketModeView(QStringLiteral("Spot")),
                         ApiAccountService::changeLoginAccountView(QStringLiteral("OKX / main"))}) {
    std::unique_ptr<QObject> owner(built);
    auto* panel = qobject_cast<SwitchProgressPanel*>(built);
    ASSERT_NE(panel, nullptr);
    panel->resize(1200, 800);
    panel->show();
    QCoreApplication::processEvents();
    const QRect card = panel->card()->geometry();
    EXPECT_EQ(card.width(), SwitchProgressPanel::kCardWidth);
    EXPECT_NEAR(card.center().x(), 600, 1);
    EXPECT_NEAR(card.center().y(), 400, 1);
    EXPECT_EQ(panel->titleBar()->height(), WindowTitleBar::kHeight);
    const QImage image = testing::renderWidget(*panel);
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0) << "outside the card the mask shows through";
    EXPECT_GT(qAlpha(image.pixel(card.center())), 0);
  }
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
      {S::success, SwitchStatusMark::kSuccessColor, false},
      {S::failed, SwitchStatusMark::kFailedColor, false},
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

}  // namespace
}  // namespace kw
