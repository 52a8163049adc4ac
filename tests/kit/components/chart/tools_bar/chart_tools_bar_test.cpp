#include "kit/components/chart/tools_bar/chart_tools_bar.h"

#include "chart_tools_bar_test_host.h"
#include "kit/components/chart/tools_bar/chart_toolbar_slot.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/chart/chart_window_panel.h"
#include "trading/chart_window/chart_window_model.h"
#include "trading/chart_window/chart_window_model_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::buttonNamed;

// The home board's strip over two real panels, the board's callbacks
// recorded.
class ChartToolsBarTest : public test::ChartWindowModelTest {
 public:
  void SetUp() override {
    ChartWindowModelTest::SetUp();
    first = panel(QStringLiteral("BTCUSDT"));
    second = panel(QStringLiteral("ETHUSDT"));
    active = first.get();
  }
  void TearDown() override {
    strip.reset();
    first.reset();
    second.reset();
    ChartWindowModelTest::TearDown();
  }

  ChartToolsBarOptions options() {
    return {.pointerMode = &pointerMode,
            .resolveActiveWindow = [this] { return activePanel(); },
            .onGridArrange = [this] { board << "grid"; },
            .onColumnArrange = [this] { board << "column"; },
            .activeWindowChanged = &activeChanged};
  }
  // The active panel as the board hands it over, the board's actions noted.
  std::optional<ChartPanel> activePanel() {
    if (!active) return std::nullopt;
    ChartPanel panel = chartWindowPanel(*active);
    ChartWindowModel* m = active;
    panel.actions.refresh = [this, m] { board << "refresh " + m->symbol(); };
    panel.actions.changeInterval = [this, m](const QString& interval) {
      board << "interval " + m->symbol() + " " + interval;
    };
    return panel;
  }
  void show() {
    strip.reset(ChartToolsBar(options()).build());
    strip->resize(1400, ChartToolsBarCore::kHeight);
    strip->show();
  }
  void tap(const QString& name) {
    ButtonWidget* b = buttonNamed(*strip, name);
    ASSERT_TRUE(b) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }

  std::unique_ptr<ChartWindowModel> first, second;
  ChartWindowModel* active = nullptr;
  ObservableValue<ChartPointerMode> pointerMode{ChartPointerMode::crosshair};
  Signal<> activeChanged;
  QStringList board;
  std::unique_ptr<ChartToolsBarCore> strip;
};

TEST_F(ChartToolsBarTest, TheContextIsTheActivePanelsOwn) {
  active = nullptr;
  EXPECT_FALSE(ChartToolsBar(options()).resolveHomeContext()) << "an empty board has no chart";

  active = first.get();
  const std::optional<ChartToolsBarContext> context = ChartToolsBar(options()).resolveHomeContext();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->activeToolName, &first->activeToolName());
  EXPECT_EQ(context->lastToolByGroup, &first->lastToolByGroup());
  EXPECT_EQ(context->chartController, &first->chartController());
  EXPECT_EQ(context->drawingController, &first->drawingController());
  EXPECT_EQ(context->indicators, &first->indicators());
  EXPECT_EQ(context->chartStyle, &first->chartStyle());
  EXPECT_EQ(context->getInterval(), "15m");

  context->onRefresh();
  context->onIntervalChanged(QStringLiteral("1h"));
  context->onGridArrange();
  context->onColumnArrange();
  EXPECT_EQ(board, (QStringList{"refresh BTCUSDT", "interval BTCUSDT 1h", "grid", "column"}));

  context->onChartStyleChanged(ChartStyle::line);
  EXPECT_EQ(first->chartStyle().current(), ChartStyle::line);
  EXPECT_EQ(first->style().current()->chartStyle, ChartStyle::line) << "the panel's look carries the type";
  EXPECT_EQ(context->getChartStyle(), ChartStyle::line);

  // No navigation context: the toggle has nowhere to warn, so it does nothing.
  const size_t before = first->indicators().size();
  context->onToggleIndicator(chartIndicatorOptions().front());
  EXPECT_EQ(first->indicators().size(), before);

  board.clear();
  first->dispose();
  context->onRefresh();
  context->onIntervalChanged(QStringLiteral("4h"));
  context->onChartStyleChanged(ChartStyle::candles);
  EXPECT_TRUE(board.isEmpty()) << "taps after the board disposed the panel do nothing";
  EXPECT_FALSE(ChartToolsBar(options()).resolveHomeContext());
}

TEST_F(ChartToolsBarTest, ToolsArmAndAreRememberedOnTheActivePanelAndFollowASwitch) {
  show();
  tap(QStringLiteral("chartToolGroup_line"));
  EXPECT_FALSE(first->activeToolName().current().isEmpty());
  EXPECT_EQ(first->lastToolByGroup().current().count(QStringLiteral("line")), 1u);
  EXPECT_TRUE(first->chartController().currentTool());
  EXPECT_TRUE(second->activeToolName().current().isEmpty());

  active = second.get();
  activeChanged.emit();
  tap(QStringLiteral("chartToolMeasure"));
  EXPECT_EQ(second->activeToolName().current(), "Measure");
  EXPECT_TRUE(second->lastToolByGroup().current().empty()) << "measure is no group's tool";

  active = nullptr;
  activeChanged.emit();
  tap(QStringLiteral("chartToolbarRefresh"));
  EXPECT_TRUE(board.isEmpty()) << "with no panel the chart-bound buttons change nothing";
}

}  // namespace
}  // namespace kw
