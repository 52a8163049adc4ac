#pragma once

#include "common/models/chart_indicator.h"
#include "foundation/observable.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "kit/components/chart_indicator_option.h"

#include <QString>

#include <functional>
#include <map>

namespace kw {

class DrawingController;
class JovChartController;

// Group key ("line", "fib", "shape", "text") to the tool key last chosen in it.
using ChartToolGroupMap = std::map<QString, QString>;

// How a chart host (a board panel's model, a chart window's controller)
// exposes its chart to the toolbar and the chart menus. Everything pointed
// to belongs to the host and outlives the context; the toolbar asks for a
// fresh one on every rebuild and keeps none.
struct ChartToolsBarContext {
  // Key of the armed drawing tool ("Trend Line", "Measure"); empty when none.
  ObservableValue<QString>* activeToolName = nullptr;
  // Only grows: a group's entry is replaced, never removed.
  ObservableValue<ChartToolGroupMap>* lastToolByGroup = nullptr;
  JovChartController* chartController = nullptr;
  DrawingController* drawingController = nullptr;
  ObservableList<ChartIndicator>* indicators = nullptr;
  // What the chart-type picker subscribes to; getChartStyle reads the value.
  ObservableValue<ChartStyle>* chartStyle = nullptr;

  std::function<ChartStyle()> getChartStyle{};
  std::function<void(ChartStyle)> onChartStyleChanged{};
  std::function<void()> onRefresh{};
  std::function<void()> onCreateOrder{};
  std::function<QString()> getInterval{};
  std::function<void(const QString&)> onIntervalChanged{};
  // Absent in a detached chart window.
  std::function<void()> onGridArrange{};
  std::function<void()> onColumnArrange{};
  std::function<void(const ChartIndicatorOption&)> onToggleIndicator{};
};

}  // namespace kw
