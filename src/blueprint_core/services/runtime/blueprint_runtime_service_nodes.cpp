// Node evaluation: input collection and the dispatch over schema ids.
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"

#include "blueprint_core/indicators/indicator_registry.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/blueprint_runtime_nodes_flow.h"
#include "blueprint_core/services/runtime/blueprint_runtime_nodes_logic.h"
#include "blueprint_core/services/runtime/blueprint_runtime_nodes_market.h"
#include "blueprint_core/services/runtime/blueprint_runtime_nodes_state.h"
#include "blueprint_core/services/runtime/blueprint_runtime_nodes_trading.h"
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

namespace kw::runtime {

using detail::RuntimeStep;

namespace {

Value defaultInputValue(BlueprintValueType type) {
  using enum BlueprintValueType;
  switch (type) {
    case number:
    case integer:
    case doubleType:
    case timestamp:
    case price:
      return Value(0);
    case boolType:
      return Value(false);
    case symbol:
      return Value(QStringLiteral("BTCUSDT"));
    case seriesNumber:
    case ohlcvSeries:
      return Value(RealSeries{100.0, 101.0, 102.0});
    default:
      return Value();
  }
}

bool isKnownFamily(const QString& schemaId) {
  static const QStringList prefixes{"event.", "market.", "chart.", "logic.", "signal.", "strategy.",
                                    "risk.",  "order.",  "state.", "tool.",  "math.",   "bool."};
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return schemaId.startsWith(p); });
}

}  // namespace

Value BlueprintRuntimeService::collectNodeInputs(const BlueprintConnectionList& incoming, const Value& nodeOutputs,
                                                 const BlueprintNodeSchema& schema) {
  Value inputs = Value::map();
  QStringList connected;
  ValueMap multi;
  for (const BlueprintConnection& wire : incoming) {
    if (!connected.contains(wire.toPortKey)) connected << wire.toPortKey;
    const Value source = nodeOutputs.value(wire.fromNodeId);
    if (!source.isMap() || !source.contains(wire.fromPortKey)) continue;
    const Value value = source.value(wire.fromPortKey);
    const auto port = schema.inputByKey(wire.toPortKey);
    if (port && port->multi) {
      auto [it, fresh] = multi.try_emplace(wire.toPortKey, Value::list());
      it.value().append(value);
    } else {
      inputs.insert(wire.toPortKey, value);
    }
  }
  for (const auto& [key, list] : multi) inputs.insert(key, list);
  for (const auto& port : schema.inputs)
    if (!inputs.contains(port->key)) inputs.insert(port->key, defaultInputValue(port->valueType));
  if (!connected.isEmpty()) {
    ValueList ports(connected.begin(), connected.end());
    inputs.insert(QStringLiteral("__connectedPorts"), Value(std::move(ports)));
  }
  return inputs;
}

Value BlueprintRuntimeService::evaluateNode(RuntimeStep& step, bool eventActive, const Value& inputs,
                                            const BlueprintNodeInstance& node, const BlueprintNodeSchema& schema,
                                            const RuntimeGraphContext& graph) {
  const QString& id = schema.id;
  if (const auto prepared = graph.indicators.find(&node); prepared != graph.indicators.end()) {
    holdIndicatorToBar(step, node, graph, prepared->second->heldStateKeys());
    return prepared->second->evaluate(inputs, step.state);
  }
  if (BlueprintIndicatorRegistry::evaluatorFor(id)) {
    holdIndicatorToBar(step, node, graph, BlueprintIndicatorNodeEvaluator::heldStateKeys(id, node.id()));
    return *BlueprintIndicatorRegistry::evaluateNode(id, node.id(), node.params(), inputs, step.state);
  }
  if (schema.category == BlueprintNodeCategory::chart || id == QStringLiteral("strategy.plot_trend_line"))
    return evaluateChartNode(step, eventActive, inputs, node);
  if (id.startsWith(QStringLiteral("market."))) return evaluateMarketDataNode(step, eventActive, inputs, node);
  if (auto flow = evaluateEventFlowNode(step, eventActive, inputs, node)) return *std::move(flow);
  if (auto out = evaluateLogicNode(inputs, node, step.state, !step.isBacktest(), formulas_)) return std::move(*out);
  if (auto out = evaluateStateNode(inputs, node, step.state, eventActive, step.isBacktest() ? nullptr : &fileStore_))
    return std::move(*out);
  if (auto out = evaluateTradingNode(step, catalog_, eventActive, inputs, node, schema)) return std::move(*out);
  // A known family's node that none of the above computes publishes
  // nothing: an empty map lets an event pass.
  if (isKnownFamily(id)) return Value::map();
  return Value::object({{QStringLiteral("_message"),
                         tr(QStringLiteral("blueprint_runtime_node_passthrough_not_implemented"))}});
}

Value BlueprintRuntimeService::evaluateChartNode(RuntimeStep& step, bool eventActive, const Value& inputs,
                                                 const BlueprintNodeInstance& node) const {
  const QString& id = node.schemaId();
  const ChartNodeCall call{eventActive, inputs, node, step.nowMs, step.state};
  using Evaluator = Value (BlueprintRuntimeChartExtension::*)(const ChartNodeCall&) const;
  static const QHash<QString, Evaluator> evaluators{
      {QStringLiteral("chart.background"), &BlueprintRuntimeChartExtension::evaluateChartBackground},
      {QStringLiteral("chart.bar_color"), &BlueprintRuntimeChartExtension::evaluateChartBarColor},
      {QStringLiteral("chart.plots"), &BlueprintRuntimeChartExtension::evaluateChartPlot},
      {QStringLiteral("strategy.plot_trend_line"), &BlueprintRuntimeChartExtension::evaluateStrategyPlotTrendLine},
      {QStringLiteral("chart.fill"), &BlueprintRuntimeChartExtension::evaluateChartFill},
      {QStringLiteral("chart.hline"), &BlueprintRuntimeChartExtension::evaluateChartHLine},
      {QStringLiteral("chart.levels"), &BlueprintRuntimeChartExtension::evaluateChartLevel},
      {QStringLiteral("chart.line"), &BlueprintRuntimeChartExtension::evaluateChartLine},
      {QStringLiteral("chart.box"), &BlueprintRuntimeChartExtension::evaluateChartBox},
      {QStringLiteral("chart.tables"), &BlueprintRuntimeChartExtension::evaluateChartTable},
      {QStringLiteral("chart.text"), &BlueprintRuntimeChartExtension::evaluateChartText},
      {QStringLiteral("chart.shapes"), &BlueprintRuntimeChartExtension::evaluateChartShape},
      {QStringLiteral("chart.plotchar"), &BlueprintRuntimeChartExtension::evaluateChartPlotChar},
  };
  if (id == QStringLiteral("chart.color")) return chart_.evaluateChartColor(node);
  if (id == QStringLiteral("chart.entry_plot"))
    return chart_.evaluateChartOrderPlotTemplate(QStringLiteral("abovebar"), inputs, node, QStringLiteral("entry"));
  if (id == QStringLiteral("chart.exit_plot"))
    return chart_.evaluateChartOrderPlotTemplate(QStringLiteral("belowbar"), inputs, node, QStringLiteral("exit"));
  if (const auto it = evaluators.constFind(id); it != evaluators.cend()) return (chart_.*(*it))(call);
  return Value::map();
}

qint64 BlueprintRuntimeService::resolveIndicatorBar(const RuntimeStep& step, const BlueprintNodeInstance& node,
                                                    const RuntimeGraphContext& graph) const {
  for (const BlueprintConnection& wire : graph.incomingData(node.id())) {
    const BlueprintNodeSchema* source = graph.schema(wire.fromNodeId);
    if (!source || source->id != QStringLiteral("market.get_ohlcv")) continue;
    const Value times = step.nodeOutputs.value(wire.fromNodeId).value(QStringLiteral("time"));
    if (times.size() > 0) return toInt(times.at(times.size() - 1), 0);
  }
  const qint64 ms = intervalToMilliseconds(detail::runIntervalTimeframe(step.state));
  return step.nowMs / ms * ms;
}

void BlueprintRuntimeService::holdIndicatorToBar(RuntimeStep& step, const BlueprintNodeInstance& node,
                                                 const RuntimeGraphContext& graph, const QStringList& stateKeys) {
  if (stateKeys.isEmpty()) return;
  const qint64 bar = resolveIndicatorBar(step, node, graph);
  const QString snapshotKey = keys::indicatorBarSnapshot(node.id());
  const Value saved = step.state.value(snapshotKey);
  if (saved.isMap() && saved.value(QStringLiteral("bar")).isInt() && saved.value(QStringLiteral("bar")).toInt() == bar) {
    const Value values = saved.value(QStringLiteral("keys"));
    for (const QString& key : stateKeys) {
      if (values.contains(key)) {
        step.state.insert(key, values.value(key).deepCopy());
      } else {
        step.state.remove(key);
      }
    }
    return;
  }
  Value values = Value::map();
  for (const QString& key : stateKeys)
    if (step.state.contains(key)) values.insert(key, step.state.value(key).deepCopy());
  step.state.insert(snapshotKey, Value::object({{QStringLiteral("bar"), bar}, {QStringLiteral("keys"), values}}));
}

}  // namespace kw::runtime
