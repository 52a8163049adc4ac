// The backtest toolbar: its figures follow the summary and the settings,
// its controls follow the playback state.
#include "pages/window/backtest/view/back_test_toolbar.h"

#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/back_test_view_fixture.h"
#include "pages/window/backtest/view/back_test_cards.h"

#include <QScrollArea>

#include <limits>

namespace kw {
namespace {

using back_test_colors::kGreen;
using back_test_colors::kRed;
using back_test_colors::kWhite;

class BackTestToolbarTest : public test::BackTestViewTest {
 protected:
  BackTestToolbar* toolbar() { return shown(new BackTestToolbar(controller), {1400, BackTestToolbar::kHeight}); }
  static QStringList values(const BackTestToolbar& bar) {
    QStringList out;
    for (const detail::MetricCard* card : bar.metricCards()) out << card->options().value;
    return out;
  }
  // The icon file and the label key an action button shows.
  static std::pair<QString, QString> lookOf(const ButtonWidget* button) {
    const QWidget* content = button->options().child;
    const auto* icon = content ? content->findChild<IconWidget*>() : nullptr;
    const auto* label = content ? content->findChild<TextWidget*>() : nullptr;
    return {icon ? icon->assetPath() : QString(), label ? label->sourceText() : QString()};
  }
};

TEST_F(BackTestToolbarTest, FiguresFollowTheSummaryAndTheEquityBaseOfTheSettings) {
  struct Case {
    const char* market;
    double capital, margin, leverage;
    BlueprintBacktestSummary summary;
    QStringList texts;
    QRgb profitColor;
  };
  const Case cases[] = {
      {"spot",
       1000,
       0,
       1,
       {-12.5, 12.5, 66.666666, 7, 1234567.891},
       {"-12.5 (-1.25%)", "12.5%", "66.67%", "7", "1,234,567.89"},
       kRed},
      {"spot", 1000, 0, 1, {}, {"0 (0%)", "0%", "0%", "0", "0"}, kWhite},
      {"futures", 0, 1000, 10, {25, 0, 50, 1234, 3.5}, {"25 (25%)", "0%", "50%", "1,234", "3.5"}, kGreen},
      {"futures", 0, 1000, 200, {8, 0, 0, 0, 0}, {"8 (100%)", "0%", "0%", "0", "0"}, kGreen},
      {"futures", 0, 1000, 0.5, {10, 0, 0, 0, 0}, {"10 (1%)", "0%", "0%", "0", "0"}, kGreen},
      {"futures", 0, 0, 10, {10, 0, 0, 0, 0}, {"10 (0%)", "0%", "0%", "0", "0"}, kGreen},
      {"spot", 0, 1000, 10, {-3, 0, 0, 0, 0}, {"-3 (0%)", "0%", "0%", "0", "0"}, kRed},
  };
  BackTestToolbar* bar = toolbar();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.front().toStdString());
    controller.setMarketType(QString::fromLatin1(c.market));
    // The settings as they stand, zero included (the setters refuse it).
    controller.selectedInitialCapital().set(c.capital);
    controller.selectedMargin().set(c.margin);
    controller.selectedLeverage().set(c.leverage);
    host.backtestSummary().set(c.summary);
    EXPECT_EQ(values(*bar), c.texts);
    EXPECT_EQ(bar->metricCards().front()->options().valueColor, c.profitColor);
    for (size_t i = 1; i < bar->metricCards().size(); ++i) {
      EXPECT_EQ(bar->metricCards()[i]->options().valueColor, kWhite);
    }
  }
  const std::vector<double> widths{112, 70, 70, 70};
  for (size_t i = 0; i < widths.size(); ++i) EXPECT_EQ(bar->metricCards()[i + 1]->options().width, widths[i]);
  EXPECT_EQ(bar->metricCards().front()->tooltipText(), QStringLiteral("Cumulative return: -3 (0%)"));
}

TEST_F(BackTestToolbarTest, AShownStepKeepsTheBaseItRanWithWhateverTheSettingsSayNow) {
  // The frame's base wins over the panel's later settings; without a frame
  // the settings give it.
  EXPECT_EQ(BackTestFigures::resolveEquityBase(100.0, false, 5000, 0, 1), 100);
  EXPECT_EQ(BackTestFigures::resolveEquityBase(std::nullopt, false, 5000, 0, 1), 5000);
  EXPECT_EQ(BackTestFigures::resolveEquityBase(std::nullopt, true, 5000, 1000, 10), 100);
  EXPECT_EQ(BackTestFigures::resolveEquityBase(0.0, true, 5000, 1000, 10), 0);
  EXPECT_EQ(BackTestFigures::resolveRoi(25, 100), 25);
  EXPECT_EQ(BackTestFigures::resolveRoi(25, 0.00000005), 0);
  EXPECT_EQ(BackTestFigures::resolveRoi(25, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST_F(BackTestToolbarTest, TheFirstCardIsAsWideAsItsTextWithinItsBounds) {
  EXPECT_EQ(BackTestFigures::measureMetricWidth(QStringLiteral("a"), QStringLiteral("1")), 138);
  EXPECT_EQ(BackTestFigures::measureMetricWidth(QStringLiteral("a"), QString(200, QLatin1Char('8'))), 260);
  const double mid = BackTestFigures::measureMetricWidth(QStringLiteral("a"), QString(30, QLatin1Char('8')));
  EXPECT_GT(mid, 138);
  EXPECT_LT(mid, 260);
}

TEST_F(BackTestToolbarTest, ControlsFollowThePlaybackState) {
  BackTestToolbar* bar = toolbar();
  // No frames yet: the slider cannot move, the first button plays.
  EXPECT_FALSE(bar->slider()->options().enabled);
  EXPECT_EQ(lookOf(bar->playButton()), std::pair(QStringLiteral("assets/svg/play.svg"), QStringLiteral("play_label")));
  EXPECT_EQ(bar->playButton()->options().tooltip, QStringLiteral("play_label"));
  EXPECT_TRUE(bar->replayButton()->reacts());

  BackTestToolbarState running = bar->state();
  running.playing = true;
  running.canRestart = false;
  running.canSeek = true;
  running.progress = 0.25;
  bar->applyState(running);
  EXPECT_EQ(lookOf(bar->playButton()),
            std::pair(QStringLiteral("assets/svg/pause.svg"), QStringLiteral("pause_label")));
  EXPECT_EQ(bar->playButton()->options().tooltip, QStringLiteral("pause_label"));
  // A restart that is not allowed is inert but not veiled.
  EXPECT_FALSE(bar->replayButton()->reacts());
  EXPECT_FALSE(bar->replayButton()->options().showDisabledOverlay);
  EXPECT_FALSE(static_cast<bool>(bar->replayButton()->options().onTap));
  EXPECT_TRUE(bar->slider()->options().enabled);
  EXPECT_EQ(bar->slider()->options().value, 0.25);

  for (ButtonWidget* always : {bar->zoomInButton(), bar->zoomOutButton(), bar->playButton(), bar->stopButton(),
                               bar->rewindButton(), bar->forwardButton(), bar->endButton()}) {
    EXPECT_TRUE(always->reacts());
  }
  const std::vector<std::pair<ButtonWidget*, const char*>> tips{{bar->zoomInButton(), "zoom_in"},
                                                                {bar->zoomOutButton(), "zoom_out"},
                                                                {bar->stopButton(), "stop"},
                                                                {bar->replayButton(), "replay_reload_label"},
                                                                {bar->rewindButton(), "fast_backward_label"},
                                                                {bar->forwardButton(), "fast_forward_label"},
                                                                {bar->endButton(), "end_label"}};
  for (const auto& [button, tip] : tips) EXPECT_EQ(button->options().tooltip, QString::fromLatin1(tip));
}

TEST_F(BackTestToolbarTest, TheSliderReportsWhereItIsPressedAndDraggedOnlyWhileEnabled) {
  std::vector<double> reported;
  auto* slider = shown(
      new BackTestProgressSlider({.value = 0, .enabled = false, .onChanged = [&](double f) { reported.push_back(f); }}),
      {190, 24});
  slider->setFixedWidth(190);
  testing::pumpEvents(2);
  const int span = 190 - 2 * int(BackTestProgressSlider::kThumbRadius);
  const auto at = [&](double f) { return QPoint(int(BackTestProgressSlider::kThumbRadius + f * span), 12); };
  QTest::mouseClick(slider, Qt::LeftButton, {}, at(0.5));
  EXPECT_TRUE(reported.empty());

  BackTestProgressSlider::Options enabled = slider->options();
  enabled.enabled = true;
  slider->setOptions(enabled);
  QTest::mousePress(slider, Qt::LeftButton, {}, at(0.25));
  QTest::mouseMove(slider, at(0.5));
  QTest::mouseMove(slider, QPoint(400, 12));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(400, 12));
  QTest::mouseMove(slider, at(0.1));
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_NEAR(reported[0], 0.25, 0.01);
  EXPECT_NEAR(reported[1], 0.5, 0.01);
  EXPECT_EQ(reported[2], 1);
}

TEST_F(BackTestToolbarTest, TheMetricsTakeAShareOfTheWidthAndKeepTheFeeInView) {
  EXPECT_EQ(BackTestToolbar::metricsWidthFor(400), 220);
  EXPECT_EQ(BackTestToolbar::metricsWidthFor(1000), 400);
  EXPECT_EQ(BackTestToolbar::metricsWidthFor(3000), 560);
  auto* bar = shown(new BackTestToolbar(controller), {500, BackTestToolbar::kHeight});
  host.backtestSummary().set({1234.5, 1, 2, 3, 4});
  testing::pumpEvents(3);
  const detail::MetricCard* fee = bar->metricCards().back();
  const QRect inArea(fee->mapTo(bar->metricsArea()->viewport(), QPoint(0, 0)), fee->size());
  EXPECT_TRUE(bar->metricsArea()->viewport()->rect().contains(inArea));
}

}  // namespace
}  // namespace kw
