#pragma once
// A strategy's own trades on the chart: the entry and exit plot nodes
// draw nothing when evaluated but hand a reference and a template to the
// order nodes; each fill of an intent carrying the template is drawn into
// the layer "orderPlots" (markers beside the candle at the fill price, a
// bar mark at the high or low, and "Enter Long" / "Exit Short" texts).
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_shapes.h"
#include "foundation/value.h"

#include <QString>

#include <vector>

namespace kw::runtime {

struct BlueprintRuntimeOrderIntent;

// {"plotRef", "plotTemplate"}; `templateType` is "entry" or "exit".
Value evaluateChartOrderPlotTemplate(const QString& location, const Value& inputs, const BlueprintNodeInstance& node,
                                     const QString& templateType);
// The outputs `build` makes for a template node, made once and handed out
// again while the node is the same: they depend only on its parameters, id
// and schema, the location and the kind, and the engine asks for them at
// every bar. `maker` tells apart builders that make other outputs.
using OrderPlotTemplateBuilder = Value (*)(const QString& location, const BlueprintNodeInstance& node,
                                           const QString& templateType);
Value rememberedOrderPlotTemplate(OrderPlotTemplateBuilder build, const QString& location,
                                  const BlueprintNodeInstance& node, const QString& templateType);
// Draws one template for a fill; nothing when the template is not visible.
void renderOrderPlotTemplate(qint64 fillTimeMs, const BlueprintRuntimeOrderIntent& intent, Value& state,
                             const Value& plotTemplate, double positionQty, double fillPrice);

// The header of the scene node of one rendered template and intent, as the
// item writer reads it from a node of those parameters.
ChartSceneNodeHeader orderPlotSceneNodeHeader(const QString& nodeId, const QString& pane, const QString& renderLayer,
                                              qint64 zIndex);
// "Enter Long", "Enter Short", "Exit Long" or "Exit Short".
QString buildDefaultOrderPlotText(const BlueprintRuntimeOrderIntent& intent, const QString& templateType,
                                  double positionQty);
// The styles of a template's "shapeStyles" whose shape is not blank.
std::vector<ChartShapeStyle> resolveOrderPlotTemplateShapeStyles(const Value& value);

}  // namespace kw::runtime
