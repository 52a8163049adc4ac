#pragma once

#include "common/models/chart_indicator.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "kit/components/chart/chart_panel.h"
#include "kit/components/chart/chart_window_openers.h"
#include "kit/components/chart_indicator_option.h"

#include <functional>

namespace kw {

class ChartWindowModel;

// A chart panel's symbol, as the order and depth windows open for it.
ChartWindowOpenerSymbol chartWindowOpenerSymbol(const ChartWindowModel& chart);

// The chart menu's and the toolbar's view of a panel, filled from its model:
// its values now, its observables and controllers, and its own actions, each
// a no-op once the model is disposed. The board adds its refresh, interval
// and mount actions.
ChartPanel chartWindowPanel(ChartWindowModel& chart);

// The chart type: a copy of the panel's look with the new type, the type
// observable, and its candles told to repaint.
void setChartWindowStyle(ChartWindowModel& chart, ChartStyle style);

// toggleChartIndicatorByList on the panel's indicator list.
void toggleChartIndicator(ChartWindowModel& model, const std::function<void()>& onLimit,
                          const ChartIndicatorOption& option);

}  // namespace kw
