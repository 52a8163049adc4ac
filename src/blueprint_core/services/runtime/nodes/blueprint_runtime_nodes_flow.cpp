#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_flow.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_extension.h"
#include "blueprint_core/services/runtime/events/runtime_event_queues.h"
#include "blueprint_core/services/runtime/nodes/runtime_schema_table.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "blueprint_core/services/runtime/runtime_prepared_context_cache.h"  // the plan pointer the step holds
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_text_block_memo.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "foundation/kept_map.h"
#include "foundation/thread_owned.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cstdint>

namespace kw::runtime {

using detail::RuntimeStep;

namespace {

constexpr qint64 kMinuteMs = 60'000;

// The order sources share one queue, each through its own cursor.
Value evaluateUpdateSource(RuntimeStep& step, bool eventActive, const Value& inputs, const BlueprintNodeInstance& node,
                           bool orders) {
  const QString port = orders ? QStringLiteral("order") : QStringLiteral("position");
  const char* received =
      orders ? "blueprint_runtime_order_receipt_event_received" : "blueprint_runtime_position_update_event_received";
  const char* none = orders ? "blueprint_runtime_no_matching_order_receipt_event"
                            : "blueprint_runtime_no_matching_position_update_event";
  std::optional<Value> event;
  if (eventActive) {
    const EventFilter filter = [&](const Value& e) {
      return orders ? matchesOrderEventFilter(inputs, e) : matchesPositionEventFilter(inputs, e);
    };
    event = nextQueuedEventForNode(filter, node.id(),
                                   orders ? keys::eventQueueOrderUpdate : keys::eventQueuePositionUpdate, step.state,
                                   step.scratch->queues);
  }
  return outputMap(step.output, {{QStringLiteral("event"), event.has_value()},
                                 {port, event ? *event : Value::map()},
                                 {QStringLiteral("_message"), trLiteral(event ? received : none)}});
}

const Key kCondition{QStringLiteral("condition")};

// An edge trigger's flag key and where the flag stood in the state the last
// time, found by its node id's text block: the trigger reads it at every
// evaluation, twice a bar.
struct EdgeFlag {
  Key key;
  mutable std::uint32_t place = 0;  // see placedGet
};

const EdgeFlag& edgeFlag(const QString& nodeId) {
  thread_local ThreadOwned<TextBlockMemo<EdgeFlag, 256>> kept;
  return kept->of(nodeId, 0, [](const QString& id) { return EdgeFlag{nodeKey(keys::edge, id)}; });
}

Value evaluateEdgeTrigger(RuntimeStep& step, bool eventActive, const Value& inputs, const BlueprintNodeInstance& node,
                          const RuntimeNodeInputs* read) {
  const bool condition = toBool(keptNodeInput(inputs, read, kCondition), false);
  const EdgeFlag& flag = edgeFlag(node.id());
  // A null flag reads as a missing one: false, and written over.
  const Value& stored = placedGet(step.state, flag.key, flag.place);
  const bool previous = toBool(stored, false);
  // The flag stays as it is most bars: it is written only when it is
  // another (or not a flag).
  if (eventActive && !(stored.isBool() && previous == condition)) step.state.insert(flag.key, condition);
  static const QString kEventOut = QStringLiteral("eventOut");
  const bool fired = eventActive && condition && !previous;
  // Under copy-on-write, in a step that keeps its outputs, one of the two
  // maps kept on the thread (see boolOutputMap).
  if (!step.output || !kw::detail::copiesOnWrite()) return boolOutputMap(step.output, kEventOut, fired);
  thread_local const FlagMaps maps(kEventOut);
  return maps.of(fired);
}

Value evaluateGate(RuntimeStep& step, bool eventActive, const Value&, const BlueprintNodeInstance& node,
                   const RuntimeNodeInputs*) {
  static const Key kCooldownSec{QStringLiteral("cooldownSec")};
  const qint64 cooldownSec = std::clamp<qint64>(toInt(node.params().get(kCooldownSec), 10), 1, 3600);
  const Key key = nodeKey(keys::gateLast, node.id());
  const qint64 last = toInt(step.state.value(key), 0);
  const bool pass = eventActive && step.nowMs - last >= cooldownSec * 1000;
  if (pass) step.state.insert(key, step.nowMs);
  return outputMap(step.output, {{QStringLiteral("eventOut"), pass},
                                 {QStringLiteral("_message"), trLiteral(pass ? "blueprint_runtime_gate_passed"
                                                                             : "blueprint_runtime_gate_cooling")}});
}

// The bucket is the clock minute, whatever the strategy's timeframe.
Value evaluateOncePerBar(RuntimeStep& step, bool eventActive, const Value&, const BlueprintNodeInstance& node,
                         const RuntimeNodeInputs*) {
  const qint64 bucket = step.nowMs / kMinuteMs;
  const Key key = nodeKey(keys::barOnce, node.id());
  const bool fire = eventActive && bucket != toInt(step.state.value(key), -1);
  if (fire) step.state.insert(key, bucket);
  return outputMap(step.output,
                   {{QStringLiteral("eventOut"), fire},
                    {QStringLiteral("_message"), trLiteral(fire ? "blueprint_runtime_first_trigger_this_bar"
                                                                : "blueprint_runtime_already_triggered_ignored")}});
}

Value evaluateDateRangeFilter(RuntimeStep& step, bool eventActive, const Value& inputs,
                              const BlueprintNodeInstance& node, const RuntimeNodeInputs*) {
  const Value& params = node.params();
  const bool enabled = toBool(params.value(QStringLiteral("enabled")), true);
  const qint64 time =
      BlueprintRuntimeChartExtension::resolveChartRangeTimestamp(inputs.value(QStringLiteral("time"))).value_or(step.nowMs);
  const auto start = BlueprintRuntimeChartExtension::resolveChartRangeTimestamp(params.value(QStringLiteral("startTime")));
  const auto end = BlueprintRuntimeChartExtension::resolveChartRangeTimestamp(params.value(QStringLiteral("endTime")));
  const bool inRange = !enabled || ((!start || time >= *start) && (!end || time <= *end));
  const bool expired = enabled && end && time >= *end;
  const bool closeAfterEnd = toBool(params.value(QStringLiteral("closeAfterEnd")), true);
  const QString key = keys::dateRangeCloseFired(node.id());
  const bool fired = toBool(step.state.value(key), false);
  const bool closeOut = eventActive && closeAfterEnd && expired && !fired;
  // The marker clears on any evaluation before the end, so a moved end
  // closes again.
  if (closeOut) step.state.insert(key, true);
  if (!expired) step.state.insert(key, false);
  return outputMap(step.output, {{QStringLiteral("inRange"), inRange},
                        {QStringLiteral("expired"), expired},
                        {QStringLiteral("eventOut"), eventActive && inRange},
                        {QStringLiteral("closeOut"), closeOut}});
}

using Evaluator = EventFlowEvaluator;

Value plainEventSource(RuntimeStep& step, bool eventActive, const Value&, const BlueprintNodeInstance&,
                       const RuntimeNodeInputs*) {
  static const QString kKeys[] = {QStringLiteral("out"), QStringLiteral("event"), QStringLiteral("time")};
  const Value active(eventActive);
  const Value time(step.nowMs);
  const Value* const values[] = {&active, &active, &time};
  if (!step.output || !kw::detail::copiesOnWrite()) return outputMap(step.output, kKeys, values);
  // Under copy-on-write, in a step that keeps its outputs, the two maps a
  // source can give (its flag either way) are kept on the thread and serve
  // every plain source, as flag outputs do (see boolOutputMap), where each
  // refilled its own map at every step. The maps are read, never written,
  // but for the time: a new step's is written into the map in place where
  // the map holds its container alone (the last step's readers let go of
  // it), else the map is made anew.
  constexpr std::size_t kTimeAt = 2;       // its place among kKeys
  thread_local std::array<Value, 2> kept;  // inactive, active
  Value& map = kept[eventActive];
  if (map.isMap()) {
    const Value& at = map.asMap().nth(kTimeAt)->second;
    if (at.isInt() && at.toInt() == step.nowMs) return map;
    if (holdsAlone(map)) {
      refillEntry(map.mutableMap().nth(kTimeAt).value(), time);
      return map;
    }
  }
  map = outputMap(nullptr, kKeys, values);
  return map;
}

Value orderUpdateSource(RuntimeStep& step, bool eventActive, const Value& inputs, const BlueprintNodeInstance& node,
                        const RuntimeNodeInputs*) {
  return evaluateUpdateSource(step, eventActive, inputs, node, true);
}

Value positionUpdateSource(RuntimeStep& step, bool eventActive, const Value& inputs, const BlueprintNodeInstance& node,
                           const RuntimeNodeInputs*) {
  return evaluateUpdateSource(step, eventActive, inputs, node, false);
}

Value ifElse(RuntimeStep& step, bool eventActive, const Value& inputs, const BlueprintNodeInstance&,
             const RuntimeNodeInputs* read) {
  const bool condition = toBool(keptNodeInput(inputs, read, kCondition), false);
  return outputMap(step.output, {{QStringLiteral("trueOut"), eventActive && condition},
                                 {QStringLiteral("falseOut"), eventActive && !condition}});
}

// Every flow evaluator by schema id, found by the id's text block: the
// family's nodes are asked at every step.
const SchemaTable<Evaluator>& evaluators() {
  static const SchemaTable<Evaluator> table{
      {QStringLiteral("event.on_start"), &plainEventSource},
      {QStringLiteral("event.on_stop"), &plainEventSource},
      {QStringLiteral("event.on_tick"), &plainEventSource},
      {QStringLiteral("event.on_bar"), &plainEventSource},
      {QStringLiteral("event.on_bar_open"), &plainEventSource},
      {QStringLiteral("event.on_bar_close"), &plainEventSource},
      {QStringLiteral("event.on_timer"), &plainEventSource},
      {QStringLiteral("event.on_order_update"), &orderUpdateSource},
      {QStringLiteral("event.on_trade_transaction"), &orderUpdateSource},
      {QStringLiteral("event.on_position_update"), &positionUpdateSource},
      {QStringLiteral("logic.edge_trigger"), &evaluateEdgeTrigger},
      {QStringLiteral("logic.if_else"), &ifElse},
      {QStringLiteral("logic.gate"), &evaluateGate},
      {QStringLiteral("logic.once_per_bar"), &evaluateOncePerBar},
      {QStringLiteral("strategy.date_range_filter"), &evaluateDateRangeFilter},
  };
  return table;
}

}  // namespace

std::optional<Value> evaluateEventFlowNode(RuntimeStep& step, bool eventActive, const Value& inputs,
                                           const BlueprintNodeInstance& node, const RuntimeNodeInputs* read) {
  const EventFlowEvaluator evaluator = eventFlowNodeEvaluator(node.schemaId());
  if (!evaluator) return std::nullopt;
  return evaluator(step, eventActive, inputs, node, read);
}

EventFlowEvaluator eventFlowNodeEvaluator(const QString& schemaId) { return evaluators().valueOf(schemaId); }

bool flowEvaluatorIdleWithoutEvent(EventFlowEvaluator evaluator) {
  // Each writes its state only when an event reaches it, and answers the
  // same without one whatever the bar. A date range filter is not one: it
  // clears its marker and tells the range at every evaluation.
  return evaluator == &evaluateEdgeTrigger || evaluator == &ifElse || evaluator == &evaluateGate ||
         evaluator == &evaluateOncePerBar;
}

bool flowNodeReadsInputsByKey(const QString& schemaId) {
  static const QSet<QString> ids{QStringLiteral("logic.edge_trigger"), QStringLiteral("logic.if_else"),
                                 QStringLiteral("logic.gate"), QStringLiteral("logic.once_per_bar")};
  // The plain event sources read no input at all.
  const Evaluator* evaluator = evaluators().find(schemaId);
  return evaluator && (*evaluator == &plainEventSource || ids.contains(schemaId));
}

}  // namespace kw::runtime
