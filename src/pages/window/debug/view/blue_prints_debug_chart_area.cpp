/*
 * Keeps the debug chart in step with the controller. The constructor binds one rebuild to three
 * change sources for the widget's lifetime, then runs the first build itself, and each rebuild
 * picks the chart, loading or empty view from the candles and the running flag.
 */
#include "pages/window/debug/view/blue_prints_debug_chart_area.h"

#include "jov_view_chart/widget/jov_chart_widget.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

namespace kw {

BluePrintsDebugChartArea::BluePrintsDebugChartArea(BluePrintsDebugController& controller, QWidget* parent)
    : StrategyRunChartArea(controller.args().symbol, QStringLiteral("debug_data_loading"),
                           QStringLiteral("no_debug_chart_data"), parent),
      controller_(controller) {
  Lifetime& life = lifetime();
  const auto again = [this](auto&&...) { rebuild(); };
  controller_.root().isDebugReplayRunning().changes(again, life);
  controller_.chartUiSignal().changes(again, life);
  controller_.chartStyle().changes(again, life);
  rebuild();
}

BluePrintsDebugChartArea::~BluePrintsDebugChartArea() = default;

void BluePrintsDebugChartArea::rebuild() {
  if (controller_.isClosed()) return;
  const bool running = controller_.root().isDebugReplayRunning().current();
  // Must come before the candles are read below, since this call may apply a frame that changes
  // them.
  controller_.ensureChartFrameAppliedFromBuild(qsizetype(controller_.chartCandles().size()), running);
  const std::vector<KLineEntity>& candles = controller_.chartCandles();
  if (!candles.empty()) {
    // The callback captures the controller pointer rather than this, so it does not depend on the
    // widget.
    BluePrintsDebugController* controller = &controller_;
    showChart(chartOptions(controller_.chart(), candles, controller_.currentPrice(), controller_.chartStyle().current(),
                           [controller] { controller->onChartViewportInteraction(); }));
  } else if (running) {
    showLoading();
  } else {
    showEmpty();
  }
}

}  // namespace kw
