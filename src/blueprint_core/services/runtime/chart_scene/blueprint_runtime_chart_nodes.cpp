/*
 * Passes the engine's chart node calls on to free functions of the same names in kw::runtime and
 * returns their results unchanged. The class adds no data members, so whatever must last from one
 * bar to the next lives in the state reached through the call. Most evaluators take a
 * ChartNodeCall; the colour node takes just its node, and the order plot pair takes separate
 * arguments.
 */
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_nodes.h"

#include "blueprint_core/services/runtime/chart_scene/runtime_chart_colors.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_lines.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_order_plots.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_plots.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_tables.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_text_shapes.h"

namespace kw::runtime {

// One entry per node kind, each handing the call to its evaluator in the
// theme file (plots, lines, colours, text shapes, order plots, tables).

const BlueprintRuntimeChartNodes& BlueprintRuntimeChartNodes::shared() {
  // Built on the first call, with initialisation that C++ makes safe between threads, and kept
  // until the program ends, so callers may hold on to the reference.
  static const BlueprintRuntimeChartNodes nodes;
  return nodes;
}

Value BlueprintRuntimeChartNodes::evaluateChartColor(const BlueprintNodeInstance& node) const {
  // The namespace qualifier is needed: a bare evaluateChartColor would find this member first and
  // call itself without end. The same holds for the forwards below.
  return runtime::evaluateChartColor(node);
}
Value BlueprintRuntimeChartNodes::evaluateChartBackground(const ChartNodeCall& call) const {
  // Const covers this object only. The evaluator still writes the scene through call.state.
  return runtime::evaluateChartBackground(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartBarColor(const ChartNodeCall& call) const {
  return runtime::evaluateChartBarColor(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartPlot(const ChartNodeCall& call) const {
  return runtime::evaluateChartPlot(call);
}
Value BlueprintRuntimeChartNodes::evaluateStrategyPlotTrendLine(const ChartNodeCall& call) const {
  return runtime::evaluateStrategyPlotTrendLine(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartFill(const ChartNodeCall& call) const {
  return runtime::evaluateChartFill(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartHLine(const ChartNodeCall& call) const {
  return runtime::evaluateChartHLine(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartLevel(const ChartNodeCall& call) const {
  return runtime::evaluateChartLevel(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartLine(const ChartNodeCall& call) const {
  return runtime::evaluateChartLine(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartBox(const ChartNodeCall& call) const {
  return runtime::evaluateChartBox(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartText(const ChartNodeCall& call) const {
  // Names the same namespace as the shorter runtime:: used above.
  return kw::runtime::evaluateChartText(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartShape(const ChartNodeCall& call) const {
  return kw::runtime::evaluateChartShape(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartPlotChar(const ChartNodeCall& call) const {
  return kw::runtime::evaluateChartPlotChar(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartTable(const ChartNodeCall& call) const {
  return kw::runtime::evaluateChartTable(call);
}
Value BlueprintRuntimeChartNodes::evaluateChartOrderPlotTemplate(const QString& location, const Value& inputs,
                                                                 const BlueprintNodeInstance& node,
                                                                 const QString& kind) const {
  // No run state is passed here, so this call can only answer a value. Writing to the state is
  // left to renderOrderPlotTemplate, which receives a template and a mutable state.
  return kw::runtime::evaluateChartOrderPlotTemplate(location, inputs, node, kind);
}
void BlueprintRuntimeChartNodes::renderOrderPlotTemplate(qint64 executionTimeMs,
                                                         const BlueprintRuntimeOrderIntent& intent, Value& state,
                                                         const Value& plotTemplate, double positionQty,
                                                         double fillPrice) const {
  // Nothing is returned: the effect is what gets written into state, while the intent and the
  // template are read only.
  kw::runtime::renderOrderPlotTemplate(executionTimeMs, intent, state, plotTemplate, positionQty, fillPrice);
}

}  // namespace kw::runtime
