// The debug window's page: its frame, the debug side of the run settings
// and the debug chart area's rules.
#include "pages/window/debug/blue_prints_debug_page.h"

#include "jov_view_chart/widget/jov_chart_widget.h"
#include "kit/components/window_chart_style_bar.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/backtest/view/strategy_run_settings_panel.h"
#include "pages/window/debug/debug_page_view_fixture.h"
#include "pages/window/debug/view/blue_prints_debug_chart_area.h"
#include "pages/window/debug/view/blue_prints_debug_panels.h"
#include "pages/window/debug/view/blue_prints_debug_run_settings.h"
#include "pages/window/debug/view/blue_prints_debug_timeline_ruler.h"
#include "pages/window/debug/view/blue_prints_debug_toolbar.h"
#include "services/settings/config_service.h"

#include <QTest>

namespace kw {
namespace {

class BluePrintsDebugPageTest : public test::DebugPageViewTest {
 protected:
  void SetUp() override {
    DebugPageViewTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  }
  void TearDown() override {
    page.reset();
    DebugPageViewTest::TearDown();
    ServiceRegistry::instance().reset();
  }
  BluePrintsDebugPage& open() {
    page = std::make_unique<BluePrintsDebugPage>(controller, [this] { ++closes; });
    page->resize(1500, 920);
    page->show();
    testing::pumpEvents(3);
    return *page;
  }
  static QStringList itemTexts(const SelectWidget* select) {
    QStringList out;
    for (const AppDropdownItem& item : select->options().items) out << item.text;
    return out;
  }

  std::unique_ptr<BluePrintsDebugPage> page;
  int closes = 0;
};

TEST_F(BluePrintsDebugPageTest, TheFrameStacksChartRulerTabsAndPanelWithoutGaps) {
  open();
  controller.setSymbol(QStringLiteral("ethusdt"));
  const auto* title = qobject_cast<TextWidget*>(page->windowBar()->centerPart());
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QString::fromUtf8("Trend · BTCUSDT"));
  EXPECT_TRUE(title->options().literal);
  page->windowBar()->closeButton()->setShowIcon(true);
  QTest::mouseClick(page->windowBar()->closeButton(), Qt::LeftButton);
  EXPECT_EQ(closes, 1);

  const QRect chart = page->chartArea()->geometry();
  const QRect ruler = page->timelineRuler()->geometry();
  const QRect strip = page->tabStrip()->geometry();
  const QRect panel = page->tabContent()->geometry();
  EXPECT_EQ(ruler.top(), chart.bottom() + 1);
  EXPECT_EQ(ruler.width(), chart.width());
  EXPECT_EQ(ruler.height(), BluePrintsDebugTimelineRuler::kHeight);
  EXPECT_EQ(page->tabStrip()->mapTo(page.get(), QPoint()).y(),
            page->timelineRuler()->mapTo(page.get(), QPoint(0, ruler.height())).y());
  EXPECT_EQ(page->tabContent()->mapTo(page.get(), QPoint()).y(),
            page->tabStrip()->mapTo(page.get(), QPoint(0, strip.height())).y());
  const double upper = chart.height() + ruler.height();
  EXPECT_NEAR(upper / panel.height(), 5.0 / 4.0, 0.02);
  EXPECT_EQ(page->toolbar()->height(), BluePrintsDebugToolbar::kHeight);
}

TEST_F(BluePrintsDebugPageTest, TheSettingsPanelTakesTheDebugChoices) {
  host.intervals = {QStringLiteral("1m"), QStringLiteral("  "), QString(), QStringLiteral("1h")};
  open();
  StrategyRunSettingsPanel& panel = *page->parametersPanel();
  EXPECT_EQ(itemTexts(panel.marketTypeSelect()), (QStringList{"Futures", "Spot"}));
  EXPECT_EQ(panel.marketTypeSelect()->displayText(), QStringLiteral("Futures"));
  EXPECT_EQ(itemTexts(panel.intervalSelect()), (QStringList{"1m", "1h"}));
  EXPECT_EQ(panel.marginChip()->options().label, QStringLiteral("margin"));
  EXPECT_EQ(panel.feeChip()->options().label, QStringLiteral("fee"));
  EXPECT_EQ(panel.shownRows().size(), 9);

  const struct { QString value, label; } labels[] = {{" FUTURES ", "Futures"}, {"spot", "Spot"}, {"swap", "swap"}};
  for (const auto& c : labels) EXPECT_EQ(resolveDebugMarketTypeLabel(c.value), c.label);

  const StrategyRunSettingsBinding binding = debugRunSettings(controller);
  binding.setLeverage(12.5);
  EXPECT_EQ(controller.selectedLeverage().current(), 12.5);
  controller.setDateRange(2000, 1000);
  binding.setDateRange(3000, std::nullopt);
  EXPECT_EQ(controller.selectedStartTimeMs().current(), 2000) << "the old end starts";
  EXPECT_EQ(controller.selectedEndTimeMs().current(), 3000);

  controller.setMarketType(QStringLiteral("spot"));
  EXPECT_EQ(panel.shownRows().size(), 7);
}

TEST_F(BluePrintsDebugPageTest, TheChartShowsWheneverThereAreCandles) {
  open();
  BluePrintsDebugChartArea& area = *page->chartArea();
  using Shown = StrategyRunChartArea::Shown;
  EXPECT_EQ(area.shown(), Shown::empty);
  const auto* empty = area.emptyView()->findChild<TextWidget*>();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->sourceText(), QStringLiteral("no_debug_chart_data"));

  host.setDebugRunning(true);
  EXPECT_EQ(area.shown(), Shown::loading);
  QStringList loading;
  for (const TextWidget* t : area.loadingView()->findChildren<TextWidget*>()) loading << t->sourceText();
  EXPECT_EQ(loading, (QStringList{"BTCUSDT", "debug_data_loading"}));

  controller.chart().syncDataCache(-1, true, test::debugSeriesState(30), test::kDebugSymbol);
  controller.chartUiSignal().set(controller.chartUiSignal().current() + 1);
  EXPECT_EQ(area.shown(), Shown::chart) << "also while the replay runs";
  EXPECT_EQ(area.chart()->options().candles->size(), 30u);
  host.setDebugRunning(false);
  EXPECT_EQ(area.shown(), Shown::chart);
  controller.changeChartStyle(ChartStyle::line);
  EXPECT_EQ(area.chart()->options().style->chartStyle, ChartStyle::line);
}

}  // namespace
}  // namespace kw
