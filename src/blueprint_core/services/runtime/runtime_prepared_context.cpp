/*
 * Turns a compiled plan into the tables a run steps with. Each graph first becomes a context of
 * its own: nodes, schemas, wires, evaluation order and entries. The build then works across
 * graphs, numbering output slots by node id and linking each entry to its evaluators, and ends
 * each entry with the compact StepRead. Two collectors stand apart from this and need only the
 * document: one lists the candle series its nodes ask for, the other the symbols its metadata
 * names.
 */
#include "blueprint_core/services/runtime/runtime_prepared_context.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/runtime/backtest/runtime_backtest_data.h"
#include "blueprint_core/services/runtime/matching/runtime_order_intents.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_chart.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_flow.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_logic.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_market.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_state.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_trading.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace kw::runtime {

namespace {

// Also the count for a limit that is null, not finite or text that is no integer. It lies inside
// the range ohlcvLimit() clamps to.
constexpr qint64 kDefaultOhlcvLimit = 200;

// `plan` may be null; the evaluation order is then that of `nodes`. The steps run in a fixed order
// because each reads the tables before it: schemas, then wires, then the data order, then the
// entries.
RuntimeGraphContext buildGraphContext(const QString& graphId, const BlueprintNodeList& nodes,
                                      const BlueprintConnectionList& connections, const CompiledBlueprintGraph* plan,
                                      BlueprintNodeCatalog& catalog) {
  RuntimeGraphContext graph;
  graph.graphId = graphId;
  QStringList nodeOrder;
  for (const auto& node : nodes) {
    // Tested before the insert, which replaces: a repeated id keeps its first place in the order
    // while the last node takes the look-up.
    if (!graph.nodesById.contains(node->id())) nodeOrder << node->id();
    graph.nodesById.insert(node->id(), node);
    if (auto schema = catalog.schemaForNode(*node)) {
      if (!graph.schemasById.contains(node->id())) graph.schemaOrder << node->id();
      // The key is the node's address. A node replaced by a later one of its id leaves its
      // evaluator here unused, since entries search with the surviving node.
      if (auto indicator = BlueprintIndicatorNodeEvaluator::create(schema->id, node->id(), node->params()))
        graph.indicators.emplace(node.get(), std::move(indicator));
      if (auto formula = expression::prepareFormula(*node)) graph.formulas.insert_or_assign(node.get(), *std::move(formula));
      // Goes by the schema id's prefix, not by whether an evaluator was created above.
      if (schema->id.startsWith(QLatin1String("indicator.")))
        graph.indicatorSnapshotKeys.insert_or_assign(node.get(), Key(runtime::keys::indicatorBarSnapshot(node->id())));
      graph.schemasById.insert(node->id(), std::move(schema));
    }
  }

  // Takes the graph's schemas, so it has to wait until the loop above has filled them. The wire
  // tables are built from its result, not from `connections`.
  const BlueprintConnectionList wires =
      BlueprintCompilerService::normalizeLegacyOrderRiskConnections(connections, graph.schemasById);
  for (const auto& wire : wires) {
    // Data wires are filed under their target, where inputs are collected, and the others under
    // their source, from where a walk follows them.
    if (wire.flowKind == BlueprintFlowKind::data) {
      graph.incomingDataByTarget[wire.toNodeId].push_back(wire);
    } else {
      graph.outgoingFlowBySource[wire.fromNodeId].push_back(wire);
      graph.flowTargets.insert(wire.toNodeId);
    }
  }

  // The compiler's order first, then every node it left out, so each node
  // is evaluated exactly once per pass.
  QSet<QString> placed;
  // For nodes a, b, c and a compiled order c, x, a, c this gives c, a, and the loop after it adds
  // b: the unknown x and the second c are dropped.
  if (plan) {
    for (const auto& id : plan->dataTopoOrder)
      if (graph.nodesById.contains(id) && !placed.contains(id)) {
        graph.dataOrder << id;
        placed.insert(id);
      }
  }
  for (const auto& id : nodeOrder)
    if (!placed.contains(id)) {
      graph.dataOrder << id;
      placed.insert(id);
    }

  for (const auto& id : graph.dataOrder) {
    BlueprintNodePtr node = graph.nodesById.value(id);
    BlueprintNodeSchemaPtr schema = graph.schemasById.value(id);
    // An id without a schema gets no place in entryIndexById, so a flow wire ending at it has
    // target -1 below.
    if (!node || !schema) continue;
    // The size before the push at the end of the body is the place this entry will take, so
    // nothing in between may skip that push.
    graph.entryIndexById.insert(id, static_cast<qsizetype>(graph.dataEntries.size()));
    RuntimeNodeEntry entry =
        RuntimeNodeEntry::make(id, std::move(node), std::move(schema), graph.incomingDataByTarget.value(id));
    const bool chart = entry.schema->category == BlueprintNodeCategory::chart;
    entry.chartAfterEventFlow = chart && !entry.incomingData.empty() && fedAfterEventFlow(graph, entry.incomingData);
    // Reads the flag set on the line above, so a chart fed by an order node counts as event driven
    // even when no flow wire ends at it.
    entry.eventDrivenChart = chart && (graph.flowTargets.contains(id) || entry.chartAfterEventFlow);
    graph.dataEntries.push_back(std::move(entry));
  }
  // A second loop, because a flow wire may lead to an entry that stands later in the order: its
  // place is known only once all entries are made.
  for (RuntimeNodeEntry& entry : graph.dataEntries) {
    bool nonData = false;
    bool eventIn = false;
    for (const auto& port : entry.schema->inputs) {
      nonData = nonData || port->flowKind != BlueprintFlowKind::data;
      eventIn = eventIn || port->key == QStringLiteral("eventIn");
    }
    // The two facts may come from different ports: a non-data input and a port named "eventIn" are
    // enough together.
    entry.takesEventIn = nonData && eventIn;
    // value() gives an empty list for a node that no flow wire leaves, without adding its id to
    // the hash as operator[] would.
    for (const BlueprintConnection& wire : graph.outgoingFlowBySource.value(entry.id))
      entry.flowOut.push_back({Key(wire.fromPortKey), graph.entryIndexById.value(wire.toNodeId, -1)});
  }
  // Places are taken in ascending order, so each of the three lists keeps the evaluation order.
  for (size_t i = 0; i < graph.dataEntries.size(); ++i) {
    const RuntimeNodeEntry& entry = graph.dataEntries[i];
    const auto place = static_cast<qsizetype>(i);
    if (entry.schema->isRiskNode) graph.riskEntries.push_back(place);
    if (entry.chartAfterEventFlow) graph.chartAfterEventFlowEntries.push_back(place);
    if (BlueprintNodeCatalog::isChartTablesNode(entry.schema->id)) graph.chartTablesEntries.push_back(place);
  }

  for (const auto& id : graph.schemaOrder)
    if (graph.schemasById.value(id)->isEventSource) graph.eventSourceIds << id;
  // Each id stands once, so priority and then id leave no ties, and the firing order does not
  // depend on how the nodes are listed. Ids b, z, a with priorities 1, 0, 1 become z, a, b.
  std::stable_sort(graph.eventSourceIds.begin(), graph.eventSourceIds.end(), [&](const QString& a, const QString& b) {
    const int pa = eventSourcePriority(graph.schemasById.value(a)->id);
    const int pb = eventSourcePriority(graph.schemasById.value(b)->id);
    if (pa != pb) return pa < pb;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;  // code unit by code unit
  });
  return graph;
}

// The bar count of a node's "limit", always from 20 to 1500. For example 5 gives 20, 9000 gives
// 1500, the text " 300 " gives 300, true counts as 1 and so gives 20, and null or a list gives
// 200.
qint64 ohlcvLimit(const Value& raw) {
  qint64 count = kDefaultOhlcvLimit;
  if (raw.isInt()) {
    count = raw.toInt();
  } else if (raw.isNumber()) {
    const double real = raw.toDouble();
    count = std::isfinite(real) ? toInt(raw, kDefaultOhlcvLimit) : kDefaultOhlcvLimit;
  } else if (raw.isString()) {
    bool ok = false;
    // The whole trimmed text has to be an integer: "250" is read, while "250.5" and "250 bars"
    // fail and take the default.
    const qint64 parsed = raw.stringRef().trimmed().toLongLong(&ok);
    count = ok ? parsed : kDefaultOhlcvLimit;
  } else if (raw.isBool()) {
    count = raw.toBool() ? 1 : 0;
  }
  return std::clamp<qint64>(count, 20, 1500);
}

// The entry's StepRead from the members it copies, once they are set.
// `walkedOnly`: flow wires reach the node and no data wire reads it.
void prepareStepRead(RuntimeNodeEntry& entry, bool ownsOutputSlot, bool oneGraph, bool walkedOnly) {
  using Reads = RuntimeNodeEntry::StepRead::Reads;
  RuntimeNodeEntry::StepRead& read = entry.stepRead;
  read.entrySlot = entry.entrySlot;
  read.outputSlot = entry.outputSlot;
  // The order decides: formula slots come before reading by key, and a node with neither flag
  // needs the map even if it has a template.
  read.reads = entry.formulaReadsSlots   ? Reads::formulaSlots
               : !entry.readsInputsByKey ? Reads::map
               : entry.inputsTemplate    ? Reads::byKeyFromTemplate
                                         : Reads::byKey;
  read.producesIntent = producesNodeIntent(*entry.schema);
  read.indicator = entry.indicator;
  read.ownsOutputSlot = ownsOutputSlot;
  read.riskFromTemplate = oneGraph && entry.incomingData.empty() && entry.inputsTemplate &&
                          entry.freshDefaults.empty() && entry.symbolDefaults.empty() && !entry.takesEventIn &&
                          tradingEvaluatorDescribesRisk(entry.tradingEvaluator) && entry.outputSlot >= 0;
  read.leftToWalks =
      oneGraph && walkedOnly &&
      (flowEvaluatorIdleWithoutEvent(entry.flowEvaluator) || tradingEvaluatorIdleWithoutEvent(entry.tradingEvaluator));
  static const QString kSeries = QStringLiteral("series");
  // templateWires runs parallel to the template. With "series" in the third place and
  // templateWires {-1, -1, 0} the result is wire 0; an unwired "series" gives -1 and so rules out
  // keptKernel below.
  if (entry.indicator && entry.indicator->form() == BlueprintIndicatorNodeEvaluator::Form::kernel &&
      entry.inputsTemplate)
    if (const auto port = entry.inputsTemplate->find(kSeries); port != entry.inputsTemplate->end())
      read.kernelSeriesWire = entry.templateWires[static_cast<size_t>(port - entry.inputsTemplate->begin())];
  // Reads fields set above, so it has to stay after them. The first test also guards the last:
  // kernelSeriesWire is 0 only where an indicator was found, so the chain never reaches
  // heldStateKeys() through a null pointer.
  read.keptKernel = read.kernelSeriesWire == 0 && entry.incomingData.size() == 1 && read.ownsOutputSlot &&
                    read.reads == Reads::byKeyFromTemplate && !read.producesIntent &&
                    entry.indicator->heldStateKeys().isEmpty();
}

}  // namespace

// One request per resolved timeframe, in the order first met, with its distinct bar counts. Limits
// are clamped before they are compared: three nodes on one timeframe with limits 100, 10 and 15
// give the counts 100 and 20.
OhlcvRequests collectDocumentOhlcvRequests(const QString& defaultInterval, const BlueprintDocument& document) {
  OhlcvRequests requests;
  auto add = [&](const BlueprintNodeList& nodes) {
    for (const auto& node : nodes) {
      if (node->schemaId() != QStringLiteral("market.get_ohlcv")) continue;
      const qint64 count = ohlcvLimit(node->params().value(QStringLiteral("limit")));
      const QString timeframe = resolveOhlcvTimeframe(defaultInterval, node->params().value(QStringLiteral("timeframe")));
      auto it = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.timeframe == timeframe; });
      // The iterator insert() returns replaces the old one, which growing the list may invalidate;
      // the next line writes through it.
      if (it == requests.end()) it = requests.insert(requests.end(), OhlcvRequest{timeframe, {}});
      if (std::find(it->counts.begin(), it->counts.end(), count) == it->counts.end()) it->counts.push_back(count);
    }
  };
  // Once a document has graphs, only their nodes are searched and its own node list is not read.
  if (document.graphs().empty()) {
    add(document.nodes());
  } else {
    for (const auto& graph : document.graphs()) add(graph->nodes());
  }
  return requests;
}

// The primary symbol comes first, then the defaults in list order, each once: primary A with
// defaults B, A, B gives A, B. Symbols set on nodes are not looked at.
QStringList collectDocumentStaticSymbols(const BlueprintDocument& document) {
  const Value& metadata = document.metadata();
  const Value execution = metadata.value(QStringLiteral("execution"));
  QStringList symbols;
  auto add = [&](const QString& symbol) {
    if (!symbol.isEmpty() && !symbols.contains(symbol)) symbols << symbol;
  };
  QString primary = normalizeSymbol(valueText(metadata.value(QStringLiteral("symbol"))));
  // A fallback, not an addition: the execution settings count only when the metadata's own symbol
  // is empty after normalizing.
  if (primary.isEmpty() && execution.isMap()) primary = normalizeSymbol(valueText(execution.value(QStringLiteral("symbol"))));
  add(primary);
  const Value defaults = metadata.value(QStringLiteral("defaultSymbols"));
  if (defaults.isList()) {
    for (const auto& element : defaults.asList()) add(normalizeSymbol(valueText(element)));
  }
  return symbols;
}

BlueprintRuntimeGatewayContext RuntimePreparedContext::resolveBaseContext(const CompiledBlueprint& plan,
                                                                         const BlueprintRuntimeGatewayService& gateway) {
  // The gateway gets a map made for this call and dropped after it, so nothing written there
  // reaches the state of a run.
  Value throwaway = Value::map();
  return gateway.resolveContext(plan.document->metadata(), QStringLiteral("backtest"), throwaway);
}

std::shared_ptr<const RuntimePreparedContext> RuntimePreparedContext::build(
    const CompiledBlueprint& plan, BlueprintNodeCatalog& catalog, const BlueprintRuntimeGatewayService& gateway) {
  return build(plan, catalog, resolveBaseContext(plan, gateway));
}

// Needs plan.document to be set. The passes below cannot be reordered: slots are numbered over the
// final list of graphs, writers are counted over the finished slots, and the entries are completed
// from both.
std::shared_ptr<const RuntimePreparedContext> RuntimePreparedContext::build(
    const CompiledBlueprint& plan, BlueprintNodeCatalog& catalog, BlueprintRuntimeGatewayContext baseContext) {
  auto prepared = std::make_shared<RuntimePreparedContext>();
  const BlueprintDocument& document = *plan.document;

  // Pointers into plan.graphs, used only during this call. The first plan of a graph id counts; a
  // graph without one gets null, which buildGraphContext() accepts.
  QHash<QString, const CompiledBlueprintGraph*> graphPlans;
  for (const auto& graphPlan : plan.graphs)
    if (!graphPlans.contains(graphPlan.graphId)) graphPlans.insert(graphPlan.graphId, &graphPlan);

  if (document.graphs().empty()) {
    prepared->graphContexts.push_back(buildGraphContext(document.entryGraphId(), document.nodes(),
                                                        document.connections(),
                                                        graphPlans.value(document.entryGraphId()), catalog));
  } else {
    for (const auto& graph : document.graphs()) {
      auto context = buildGraphContext(graph->id(), graph->nodes(), graph->connections(),
                                       graphPlans.value(graph->id()), catalog);
      // A later graph with the same id replaces the earlier one in place.
      auto same = std::find_if(prepared->graphContexts.begin(), prepared->graphContexts.end(),
                               [&](const auto& g) { return g.graphId == graph->id(); });
      if (same != prepared->graphContexts.end()) {
        *same = std::move(context);
      } else {
        prepared->graphContexts.push_back(std::move(context));
      }
    }
  }

  prepared->baseContext = std::move(baseContext);

  for (std::size_t i = 0; i < prepared->graphContexts.size(); ++i) {
    const auto& graph = prepared->graphContexts[i];
    if (prepared->mainGraphIndex < 0 && graph.graphId == plan.entryGraphId) prepared->mainGraphIndex = static_cast<int>(i);
    // insert() replaces, so a node id used in two graphs ends with the later graph's schema.
    for (auto it = graph.schemasById.cbegin(); it != graph.schemasById.cend(); ++it)
      prepared->schemasByNodeId.insert(it.key(), it.value());
  }
  // One output slot per evaluated node id, over all graphs.
  QHash<QString, int>& slots = prepared->outputSlotById;
  // Graphs with entries a, b and b, c get output slots 0, 1 and 1, 2, but entry slots 0, 1 and 2,
  // 3. The count of writers below is then 1, 2, 1: a and c own their slots, b does not.
  for (RuntimeGraphContext& graph : prepared->graphContexts)
    for (RuntimeNodeEntry& entry : graph.dataEntries) {
      auto slot = slots.constFind(entry.id);
      if (slot == slots.cend()) {
        // The slot is the id's index in outputSlotIds, so the size has to be read before the push
        // that follows.
        slot = slots.insert(entry.id, static_cast<int>(prepared->outputSlotIds.size()));
        prepared->outputSlotIds.push_back(entry.id);
      }
      entry.outputSlot = *slot;
      entry.entrySlot = prepared->entryCount++;
    }
  // How many entries write each slot.
  std::vector<int> writers(prepared->outputSlotIds.size(), 0);
  // Kept apart from the loop below, which asks for the count at each entry: it is complete only
  // when the entries of all graphs have been seen.
  for (const RuntimeGraphContext& graph : prepared->graphContexts)
    for (const RuntimeNodeEntry& entry : graph.dataEntries) ++writers[static_cast<size_t>(entry.outputSlot)];
  // With every graph in its place, the entries find their node's indicator
  // and formula, which a step then reaches without a hash look-up.
  for (RuntimeGraphContext& graph : prepared->graphContexts) {
    // The ids that data wires of this graph leave from. An id missing here has no data reader,
    // which the entry's own wires, all incoming, cannot tell.
    QSet<QString> readByData;
    for (const BlueprintConnectionList& wires : std::as_const(graph.incomingDataByTarget))
      for (const BlueprintConnection& wire : wires) readByData.insert(wire.fromNodeId);
    for (RuntimeNodeEntry& entry : graph.dataEntries) {
      for (size_t w = 0; w < entry.incomingData.size(); ++w)
        entry.wireInputs[w].sourceSlot = slots.value(entry.incomingData[w].fromNodeId, -1);
      if (const auto it = graph.indicators.find(entry.node.get()); it != graph.indicators.end())
        entry.indicator = it->second.get();
      if (const auto it = graph.formulas.find(entry.node.get()); it != graph.formulas.end()) {
        // The address of the element inside the graph's own table: a copy of the graph context
        // would still point into the original's.
        entry.formula = &it->second;
        // Comes after entry.formula is set, which it works from, and before prepareStepRead(),
        // which looks at the formulaReadsSlots it decides.
        if (isFormulaNode(entry.schema->id)) entry.prepareFormulaSlots();
      }
      entry.marketEvaluator = marketNodeEvaluator(entry.node->schemaId());
      entry.tradingEvaluator = tradingNodeEvaluator(entry.node->schemaId());
      // The evaluators go by the node's own schema id.
      const QString& id = entry.node->schemaId();
      entry.readsInputsByKey = logicNodeReadsInputsByKey(id) || flowNodeReadsInputsByKey(id) ||
                               marketNodeReadsInputsByKey(id) || tradingNodeReadsInputsByKey(id) ||
                               chartNodeReadsInputsByKey(id) ||
                               (entry.indicator && entry.indicator->readsInputsByKey());
      entry.chartEvaluator = chartNodeEvaluator(id);
      entry.chartFunction = chartEvaluatorAt(entry.chartEvaluator);
      entry.flowEvaluator = eventFlowNodeEvaluator(id);
      entry.logicEvaluator = logicNodeEvaluator(id);
      entry.stateEvaluator = stateNodeEvaluator(id);
      // Has to follow every assignment above: StepRead holds copies, and a member changed later
      // would not show in it. Graphs that shared an id were merged earlier and count as one here.
      prepareStepRead(entry, writers[static_cast<size_t>(entry.outputSlot)] == 1, prepared->graphContexts.size() == 1,
                      graph.flowTargets.contains(entry.id) && !readByData.contains(entry.id));
      // Sole ownership means one writing entry, so no slot is listed twice.
      if (entry.stepRead.kernelSeriesWire >= 0 && entry.stepRead.ownsOutputSlot)
        prepared->keptReadSlots.push_back(entry.outputSlot);
      // Entry slots, unlike the output slots listed above, so nodes of two graphs with one id are
      // both listed. An entry without an indicator belongs here too.
      if (!entry.indicator || entry.indicator->form() != BlueprintIndicatorNodeEvaluator::Form::kernel)
        prepared->heldOutputMaps.push_back(entry.entrySlot);
    }
  }
  return prepared;
}

}  // namespace kw::runtime
