#include "pages/window/chart/chart_window_panel.h"

#include "trading/chart_window/chart_window_model.h"

namespace kw {

ChartWindowOpenerSymbol chartWindowOpenerSymbol(const ChartWindowModel& chart) {
  return {chart.symbol(), chart.type(), chart.mode().value_or(QString()), chart.prefix(), chart.suffix()};
}

ChartPanel chartWindowPanel(ChartWindowModel& chart) {
  ChartWindowModel* model = &chart;
  const std::shared_ptr<const JovChartStyle>& style = chart.style().current();
  ChartPanel panel;
  panel.state = {.symbol = chartWindowOpenerSymbol(chart),
                 .interval = chart.interval(),
                 .showGrid = style ? style->showGrid : true,
                 .showTradeLines = chart.showTradeLines().current(),
                 .chartStyle = &chart.chartStyle(),
                 .indicators = &chart.indicators(),
                 .lastPrice = &chart.lastPrice(),
                 .activeToolName = &chart.activeToolName(),
                 .lastToolByGroup = &chart.lastToolByGroup(),
                 .chartController = &chart.chartController(),
                 .drawingController = &chart.drawingController(),
                 .chartBoundary = [model] { return model->chartBoundary(); },
                 .disposed = [model] { return model->disposed(); }};
  panel.actions.setChartStyle = [model](ChartStyle chartStyle) { setChartWindowStyle(*model, chartStyle); };
  panel.actions.toggleQuickTrade = [model] { model->toggleQuickTrade(); };
  panel.actions.toggleGrid = [model] { model->toggleGrid(); };
  panel.actions.toggleTradeLines = [model] { model->toggleTradeLines(); };
  return panel;
}

void setChartWindowStyle(ChartWindowModel& chart, ChartStyle style) {
  chart.style().set(chart.style().current()->copyWith(style));
  chart.chartStyle().set(style);
  chart.klines().refresh();
}

void toggleChartIndicator(ChartWindowModel& model, const std::function<void()>& onLimit,
                          const ChartIndicatorOption& option) {
  toggleChartIndicatorByList(model.indicators(), onLimit, option);
}

}  // namespace kw
