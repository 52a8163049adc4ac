#include "pages/window/backtest/view/back_test_chart_area.h"

#include "jov_view_chart/widget/jov_chart_widget.h"
#include "pages/window/backtest/controller/back_test_controller.h"

namespace kw {

BackTestChartArea::BackTestChartArea(BackTestController& controller, QWidget* parent)
    : StrategyRunChartArea(controller.args().symbol, QStringLiteral("backtest_data_loading"),
                           QStringLiteral("no_backtest_chart_data"), parent),
      controller_(controller) {
  Lifetime& life = lifetime();
  const auto again = [this](auto&&...) { rebuild(); };
  controller_.root().isBacktestReplayRunning().changes(again, life);
  controller_.chartUiSignal().changes(again, life);
  controller_.hasChartData().changes(again, life);
  controller_.chartStyle().changes(again, life);
  rebuild();
}

BackTestChartArea::~BackTestChartArea() = default;

void BackTestChartArea::rebuild() {
  std::vector<KLineEntity> candles = controller_.chartData();
  if (controller_.root().isBacktestReplayRunning().current() && candles.empty()) {
    showLoading();
  } else if (controller_.hasChartData().current() && !candles.empty()) {
    BackTestController* controller = &controller_;
    showChart(chartOptions(controller_.chart(), std::move(candles), controller_.currentPrice(),
                           controller_.chartStyle().current(),
                           [controller] { controller->onChartViewportInteraction(); }));
  } else {
    showEmpty();
  }
}

}  // namespace kw
