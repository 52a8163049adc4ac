#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_chart.h"

#include "blueprint_core/services/runtime/nodes/runtime_schema_table.h"

#include <array>
#include <utility>

namespace kw::runtime {

namespace {

using Evaluator = ChartEvaluator;

// The input map an order plot template's extension entry takes. The node
// has no input port, so with no wire its map is empty: one kept empty map
// stands for it, and only a node read by key that something is wired to
// has its map made.
const Value& orderPlotInputs(const ChartNodeCall& call) {
  if (!call.read) return call.inputs;
  static const Value empty = Value::map();
  const ValueMap* keys = call.read->layout();
  return keys && keys->empty() ? empty : call.read->map();
}

// Every chart evaluator with its schema id; a node's place in this list is
// what chartNodeEvaluator answers.
const std::array<std::pair<QString, Evaluator>, 16>& chartEvaluators() {
  using Chart = BlueprintRuntimeChartExtension;
  using Call = ChartNodeCall;
  static const std::array<std::pair<QString, Evaluator>, 16> evaluators{{
      {QStringLiteral("chart.color"), [](const Chart& c, const Call& call) { return c.evaluateChartColor(call.node); }},
      {QStringLiteral("chart.entry_plot"),
       [](const Chart& c, const Call& call) {
         return c.evaluateChartOrderPlotTemplate(QStringLiteral("abovebar"), orderPlotInputs(call), call.node,
                                                 QStringLiteral("entry"));
       }},
      {QStringLiteral("chart.exit_plot"),
       [](const Chart& c, const Call& call) {
         return c.evaluateChartOrderPlotTemplate(QStringLiteral("belowbar"), orderPlotInputs(call), call.node,
                                                 QStringLiteral("exit"));
       }},
      {QStringLiteral("chart.background"),
       [](const Chart& c, const Call& call) { return c.evaluateChartBackground(call); }},
      {QStringLiteral("chart.bar_color"),
       [](const Chart& c, const Call& call) { return c.evaluateChartBarColor(call); }},
      {QStringLiteral("chart.plots"), [](const Chart& c, const Call& call) { return c.evaluateChartPlot(call); }},
      {QStringLiteral("strategy.plot_trend_line"),
       [](const Chart& c, const Call& call) { return c.evaluateStrategyPlotTrendLine(call); }},
      {QStringLiteral("chart.fill"), [](const Chart& c, const Call& call) { return c.evaluateChartFill(call); }},
      {QStringLiteral("chart.hline"), [](const Chart& c, const Call& call) { return c.evaluateChartHLine(call); }},
      {QStringLiteral("chart.levels"), [](const Chart& c, const Call& call) { return c.evaluateChartLevel(call); }},
      {QStringLiteral("chart.line"), [](const Chart& c, const Call& call) { return c.evaluateChartLine(call); }},
      {QStringLiteral("chart.box"), [](const Chart& c, const Call& call) { return c.evaluateChartBox(call); }},
      {QStringLiteral("chart.tables"), [](const Chart& c, const Call& call) { return c.evaluateChartTable(call); }},
      {QStringLiteral("chart.text"), [](const Chart& c, const Call& call) { return c.evaluateChartText(call); }},
      {QStringLiteral("chart.shapes"), [](const Chart& c, const Call& call) { return c.evaluateChartShape(call); }},
      {QStringLiteral("chart.plotchar"),
       [](const Chart& c, const Call& call) { return c.evaluateChartPlotChar(call); }},
  }};
  return evaluators;
}

}  // namespace

int chartNodeEvaluator(const QString& schemaId) { return schemaPlace(chartEvaluators(), schemaId); }

bool chartNodeReadsInputsByKey(const QString& schemaId) { return chartNodeEvaluator(schemaId) >= 0; }

ChartEvaluator chartEvaluatorAt(int evaluator) {
  return evaluator < 0 ? nullptr : chartEvaluators()[static_cast<size_t>(evaluator)].second;
}

Value evaluateChartNodeWith(int evaluator, const BlueprintRuntimeChartExtension& chart, const ChartNodeCall& call) {
  if (evaluator < 0) return Value::map();
  return chartEvaluators()[static_cast<size_t>(evaluator)].second(chart, call);
}

}  // namespace kw::runtime
