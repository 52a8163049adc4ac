/*
 * Builds the values logged when a mount starts, is hot-updated or executes a step. The functions
 * are static and keep no state: each reads the mount, its binding and, where needed, the document,
 * compiled blueprint or step result it is given. The symbol and blueprint identity come from the
 * mount, while interval, market type and account come from the binding. Start and hot update share
 * the leverage rule, and the step payload pulls in the node traces itself.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_logs.h"

namespace kw {

qint64 BlueprintLiveRuntimeManagerLogs::loggedLeverage(const BlueprintTradeMount& mount,
                                                       const BlueprintTradeRuntimeBinding& binding) {
  return binding.isFutures() ? mount.leverage() : 1;
}

Value BlueprintLiveRuntimeManagerLogs::startedPayload(const QString& runtimeMode, const BlueprintDocument& document,
                                                      const CompiledBlueprint& compiled,
                                                      const BlueprintTradeMount& mount,
                                                      const BlueprintTradeRuntimeBinding& binding) {
  // Sums the target lists over all subscribing nodes: a node with two targets and another with
  // three give 5. An entry that is not a list adds nothing, and without a map the count stays 0.
  qint64 edges = 0;
  if (compiled.eventSubscriptions.isMap()) {
    for (const auto& [node, targets] : compiled.eventSubscriptions.asMap()) {
      (void)node;
      if (targets.isList()) edges += targets.size();
    }
  }
  // Node and connection counts come from the document while the edge count comes from its compiled
  // form, so the edge count need not equal the number of connections.
  return Value::object({{QStringLiteral("runtimeMode"), runtimeMode},
                        {QStringLiteral("accountKey"), binding.accountKey},
                        {QStringLiteral("accountPlatform"), binding.accountPlatform},
                        {QStringLiteral("blueprintId"), mount.blueprintId},
                        {QStringLiteral("blueprintName"), mount.blueprintName},
                        {QStringLiteral("blueprintHash"), mount.blueprintHash},
                        {QStringLiteral("nodeCount"), static_cast<qint64>(document.nodes().size())},
                        {QStringLiteral("connectionCount"), static_cast<qint64>(document.connections().size())},
                        {QStringLiteral("compiledEventEdgeCount"), edges},
                        {QStringLiteral("symbol"), mount.symbol},
                        {QStringLiteral("marketType"), binding.marketType},
                        {QStringLiteral("interval"), binding.interval},
                        {QStringLiteral("leverage"), loggedLeverage(mount, binding)}});
}

// Carries the blueprint identity and trading terms again, so the hash shows which blueprint the
// mount runs after the update. Account fields and graph counts appear only in the start payload.
Value BlueprintLiveRuntimeManagerLogs::hotUpdatedPayload(const QString& runtimeMode, const BlueprintTradeMount& mount,
                                                         const BlueprintTradeRuntimeBinding& binding) {
  return Value::object({{QStringLiteral("runtimeMode"), runtimeMode},
                        {QStringLiteral("blueprintId"), mount.blueprintId},
                        {QStringLiteral("blueprintName"), mount.blueprintName},
                        {QStringLiteral("blueprintHash"), mount.blueprintHash},
                        {QStringLiteral("symbol"), mount.symbol},
                        {QStringLiteral("marketType"), binding.marketType},
                        {QStringLiteral("interval"), binding.interval},
                        {QStringLiteral("leverage"), loggedLeverage(mount, binding)}});
}

ValueList BlueprintLiveRuntimeManagerLogs::executionNodeTraces(const runtime::BlueprintRuntimeExecuteResult& result) {
  ValueList traces;
  // Traces serve to explain a missing order, so a step with at least one order intent returns
  // none, whatever that order's status. A step without a trigger had nothing to decide and returns
  // none either.
  if (!result.orderIntents.empty() || result.trigger == QLatin1String("NoTrigger")) return traces;
  for (const runtime::BlueprintRuntimeNodeTrace& trace : result.nodeTraces) {
    const QString schemaId = trace.schemaId.trimmed();
    // An event-flow trace is kept whatever its schema; a trace of any other phase needs one of the
    // four schema prefixes.
    const bool matters = trace.phase == QLatin1String("event_flow") ||
                         schemaId.startsWith(QLatin1String("strategy.")) ||
                         schemaId.startsWith(QLatin1String("order.")) || schemaId.startsWith(QLatin1String("risk.")) ||
                         schemaId.startsWith(QLatin1String("bool."));
    if (!matters) continue;
    traces.push_back(trace.toJson());
    // The cap counts kept traces, not visited ones: skipped nodes use up none of the 40 places.
    // Traces past the cap are dropped from the end, so the earliest in result order survive.
    if (traces.size() >= static_cast<size_t>(kMaxNodeTraces)) break;
  }
  return traces;
}

Value BlueprintLiveRuntimeManagerLogs::executionPayload(const QString& runtimeMode,
                                                        const runtime::BlueprintRuntimeExecuteResult& result,
                                                        const BlueprintTradeMount& mount,
                                                        const BlueprintTradeRuntimeBinding& binding,
                                                        const Value& market) {
  ValueList diagnostics;
  diagnostics.reserve(result.diagnostics.size());
  for (const auto& diagnostic : result.diagnostics) diagnostics.push_back(diagnostic.toJson());
  ValueList orders;
  orders.reserve(result.orderIntents.size());
  for (const auto& intent : result.orderIntents) orders.push_back(intent.toJson());
  // Both counts are read from the result rather than from the local lists, which are moved into
  // this same object.
  Value payload = Value::object({{QStringLiteral("timeMs"), result.timeMs},
                                 {QStringLiteral("trigger"), result.trigger},
                                 {QStringLiteral("orderCount"), static_cast<qint64>(result.orderIntents.size())},
                                 {QStringLiteral("diagnosticCount"), static_cast<qint64>(result.diagnostics.size())},
                                 {QStringLiteral("runtimeMode"), runtimeMode},
                                 {QStringLiteral("symbol"), mount.symbol},
                                 {QStringLiteral("interval"), binding.interval},
                                 {QStringLiteral("accountKey"), binding.accountKey},
                                 {QStringLiteral("marketType"), binding.marketType},
                                 {QStringLiteral("diagnostics"), Value(std::move(diagnostics))},
                                 {QStringLiteral("orders"), Value(std::move(orders))}});
  ValueList traces = executionNodeTraces(result);
  // The two optional keys are added after the object is built, so a reader finds them absent
  // instead of empty or null.
  if (!traces.empty()) payload.insert(QStringLiteral("nodeTraces"), Value(std::move(traces)));
  if (!market.isNull()) payload.insert(QStringLiteral("market"), market);
  return payload;
}

}  // namespace kw
