#pragma once

#include "common/models/chart_indicator.h"
#include "foundation/observable.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "kit/components/chart/chart_window_openers.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_context.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kw {

class DrawingController;
class JovChartController;

// A chart panel of the home board as its menu and the toolbar see it: the
// values it shows now and the observables and controllers they bind to.
// Everything pointed to belongs to the panel's owner, who fills the record
// afresh for every menu and every toolbar rebuild.
struct ChartPanelState {
  ChartWindowOpenerSymbol symbol{};
  QString interval{};
  bool showGrid = true;
  bool showTradeLines = false;
  ObservableValue<ChartStyle>* chartStyle = nullptr;
  ObservableList<ChartIndicator>* indicators = nullptr;
  // The price the order window starts from.
  ObservableValue<double>* lastPrice = nullptr;
  ObservableValue<QString>* activeToolName = nullptr;
  ObservableValue<ChartToolGroupMap>* lastToolByGroup = nullptr;
  JovChartController* chartController = nullptr;
  DrawingController* drawingController = nullptr;
  // The widget the chart paints into, asked when an image is taken; null
  // while the chart is not shown.
  std::function<QObject*()> chartBoundary{};
  // True once the owner disposed the panel: a tap that comes later leaves it
  // alone. Absent: the panel lives as long as the menu or toolbar.
  std::function<bool()> disposed{};

  bool gone() const { return disposed && disposed(); }
};

// What the menu and the toolbar may do to the panel. An absent action makes
// its row or button do nothing.
struct ChartPanelActions {
  // The panel's own: a copy of its look with the new chart type.
  std::function<void(ChartStyle)> setChartStyle{};
  std::function<void()> toggleQuickTrade{};
  std::function<void()> toggleGrid{};
  std::function<void()> toggleTradeLines{};
  // The board's: reload the candles, switch the interval, open the strategy
  // mount window for the panel.
  std::function<void()> refresh{};
  std::function<void(const QString&)> changeInterval{};
  std::function<void()> mountBlueprint{};
};

struct ChartPanel {
  ChartPanelState state{};
  ChartPanelActions actions{};
};

}  // namespace kw
