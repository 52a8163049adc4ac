#pragma once
// Plot series, trend lines and fills. A backtest plot grows by one point per
// bar; a live or paper plot fed a whole series rebuilds its points from it
// on the candle times at every step. A fill shades between two plots or two
// horizontal lines drawn earlier in the step. Pure over the call: reads the
// inputs, the node's parameters and the state, writes the scene and the
// plot cursor "chart.plot.cursor.<id>". Never throws.
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "foundation/value.h"

#include <optional>
#include <utility>
#include <vector>

namespace kw::runtime {

// Outputs "plotRef" {"kind": "plot", "nodeId"} also when nothing is drawn.
Value evaluateChartPlot(const ChartNodeCall& call);
// A plot under the trend line's own id, coloured by the "trend" input.
Value evaluateStrategyPlotTrendLine(const ChartNodeCall& call);
Value evaluateChartFill(const ChartNodeCall& call);

// The series a value carries (a list; a map's "series", "close", "items"
// or "value" list, else its "ohlcv" closes) as reals, unreadable ones NaN;
// nothing for a value without a non-empty series.
std::optional<std::vector<double>> extractChartPlotSeriesValues(const Value& value);
// The bar times a value carries: a map's "time" list, else its "ohlcv"
// times; negative and unreadable entries dropped.
std::vector<qint64> extractChartPlotTimeSeries(const Value& value);
// The value's own times, else the primary symbol's live candle times, else
// `count` (2..6000) bar open times of the run's interval ending at the bar
// of `stepTimeMs`.
std::vector<qint64> resolveLiveChartPlotTimeline(qint64 stepTimeMs, const Value& value, qsizetype count,
                                                 const Value& state);
// The newest values placed on the newest times (shifted by `offset` bars,
// clamped into the timeline); none in a backtest. A later value on a time
// already taken replaces that point in its place.
ValueList buildLiveChartPlotHistoryPoints(const QString& color, qint64 stepTimeMs, qint64 offset, const Value& value,
                                          const Value& state, const std::optional<std::vector<double>>& values);

// The scene node a "plot" or "hline" reference names, shared with the
// scene; null when there is none.
Value resolveChartNodeFromRef(const Value& ref, const Value& state);
// Points at the times both plots hold, "upper" from the first.
ValueList buildFillPointsFromPlots(const Value& first, const Value& second);
ValueList buildFillPointsFromHLines(const Value& first, const Value& second, qint64 stepTimeMs, Value& state);
// The first and last time of a fill's timeline: the backtest bars up to the
// current one, else the live candle times, else the step time.
std::pair<qint64, qint64> resolveChartFillTimelineBounds(qint64 stepTimeMs, Value& state);
// A horizontal line without a readable first level counts as full width.
bool isChartHLineFullWidth(const Value& node);

}  // namespace kw::runtime
