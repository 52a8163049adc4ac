#pragma once
// Straight geometry on the chart: horizontal lines, levels, segments and
// boxes. Each node owns one item that it rewrites at every evaluation, so
// bar-relative ranges follow the current bar. Pure over the call: reads the
// inputs, the node's parameters and the state, writes only the state's
// chart scene. Never throws.
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "foundation/value.h"

namespace kw::runtime {

// Where a ranged horizontal item starts and ends, as time anchors; both
// null for an item across the whole chart.
struct ChartHorizontalRange {
  Value start;
  Value end;
  bool fullWidth() const { return start.isNull() && end.isNull(); }
};

// The range of a horizontal line, level or background: a time range from
// the wired "startTime"/"endTime" inputs (else the "*TimeText" parameters),
// a bar range from the wired "startValue"/"endValue" inputs (only when
// `barsFromInputs`) else the "*BarsAgo" parameters. A bar range wins over a
// time range unless "rangeMode" is "time"; a lone time reaches to the
// current bar, in either order.
ChartHorizontalRange resolveChartHorizontalRange(const ChartNodeCall& call, bool barsFromInputs);
// |integer of value|, saturating, so a bar count is never negative.
qint64 chartBarsAgoCount(const Value& value);

// {"_visualUpdated": true, "hlineRef": {"kind": "hline", "nodeId"}}.
Value evaluateChartHLine(const ChartNodeCall& call);
Value evaluateChartLevel(const ChartNodeCall& call);
// A missing "startValue"/"endValue" (or "top"/"bottom") removes the node
// and reports why in "_message".
Value evaluateChartLine(const ChartNodeCall& call);
Value evaluateChartBox(const ChartNodeCall& call);

}  // namespace kw::runtime
