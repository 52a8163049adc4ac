#pragma once
// Nodes that colour the chart rather than draw on it: candle colours of the
// current bar, background tints (per bar, or over a bar or time range) and
// the colour node that feeds other nodes' colour inputs. Bar colour and
// background act only when their event fires. Pure over the call: they
// write only the scene and "chart.background.cursor.<id>". Never throw.
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "foundation/value.h"

namespace kw::runtime {

// {} without an active event; a message, scene untouched, when the mode's
// colours are all blank.
Value evaluateChartBarColor(const ChartNodeCall& call);
Value evaluateChartBackground(const ChartNodeCall& call);
// {"color": the trimmed "color" parameter, "#FF38BDF8" when blank}.
Value evaluateChartColor(const BlueprintNodeInstance& node);

}  // namespace kw::runtime
