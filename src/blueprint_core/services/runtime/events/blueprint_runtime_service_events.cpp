// The step's evaluation passes: the data pre-pass, the event sources and
// their walks, and the refresh phases.
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/events/runtime_event_queues.h"
#include "blueprint_core/services/runtime/matching/runtime_order_intents.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_trading.h"
#include "blueprint_core/services/runtime/nodes/runtime_schema_table.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_placed_entry.h"
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kw::runtime {

using detail::RuntimeStep;

namespace {

// Entries one walk visits at most (skipped ones included); a cycle of event
// wires stops here.
constexpr qsizetype kEventWalkCap = 280;

bool connectedPort(const Value& inputs, const QString& key) {
  const Value ports = inputs.value(QStringLiteral("__connectedPorts"));
  if (!ports.isList()) return false;
  return std::any_of(ports.asList().begin(), ports.asList().end(), [&](const Value& p) { return p.stringRef() == key; });
}

// A bar source's timeframe as its node gives it: the input, else the
// parameter, normalised; none when neither has a text.
std::optional<QString> nodeEventTimeframe(const Value& input, const BlueprintNodeInstance& node) {
  static const Key kTimeframe{QStringLiteral("timeframe")};
  QString timeframe = valueText(input).trimmed();
  if (timeframe.isEmpty()) timeframe = valueText(node.params().get(kTimeframe)).trimmed();
  if (timeframe.isEmpty()) return std::nullopt;
  return normalizeEventTimeframe(timeframe);
}

// Whether a bar source fires at `bucket`: when its last bucket in the state
// is another; the bucket and the timeframe are written then.
bool fireBarBucket(Value& state, qint64 bucket, const QString& timeframe, const Key& bucketKey,
                   std::uint32_t& bucketPlace, const Key& timeframeKey, std::uint32_t& timeframePlace) {
  if (toInt(placedGet(state, bucketKey, bucketPlace), -1) == bucket) return false;
  // Written in place where the entry stands, or added last, as insert does.
  placedMember(state, bucketKey, bucketPlace) = Value(bucket);
  // The timeframe stays from bar to bar: written again only once another.
  if (const Value& held = placedGet(state, timeframeKey, timeframePlace);
      !held.isString() || !sameKeyText(held.stringRef(), timeframe))
    placedMember(state, timeframeKey, timeframePlace) = Value(timeframe);
  return true;
}

// A bar source's last-bucket key and its timeframe key, made once per node
// while its kind and timeframe stay, with the places their entries stood in
// the state the last time (see placedGet): the source reads and writes both
// at every step. Its node id text is held, so no other text can take its
// block.
struct BarSourceKeys {
  QString kind;
  QString nodeId;
  QString timeframe;
  Key bucket;
  Key timeframeKey;
  std::uint32_t bucketPlace = 0;
  std::uint32_t timeframePlace = 0;
};

BarSourceKeys& barSourceKeys(const QString& kind, const QString& nodeId, const QString& timeframe) {
  constexpr std::size_t kKept = 64;
  thread_local std::vector<BarSourceKeys> made;
  for (BarSourceKeys& m : made)
    if (m.nodeId.constData() == nodeId.constData() && m.nodeId.size() == nodeId.size() && m.kind == kind &&
        m.timeframe == timeframe)
      return m;
  if (made.size() >= kKept) made.erase(made.begin());
  return made.emplace_back(BarSourceKeys{kind, nodeId, timeframe,
                                         Key(keys::eventBarLastBucket(kind, nodeId, timeframe)),
                                         nodeKey(keys::eventTimeframe, nodeId)});
}

// Whether a risk node's output from earlier in this untraced step is what
// the risk refresh would give again: no wire feeds it and none of its
// inputs is made per step, so they are its template's, and its evaluator
// reads nothing else that can change within a step. With one graph its
// output slot is its own. The plan's part is decided when it is prepared
// (StepRead::riskFromTemplate).
bool riskOutputStands(const RuntimeStep& step, const RuntimeNodeEntry& entry) {
  return entry.stepRead.riskFromTemplate && !step.debugTrace && step.slotOutputs &&
         !step.slotReads[static_cast<size_t>(entry.stepRead.outputSlot)]->isNull();
}

// The event sources that decide whether they fire, by schema id; any other
// source (a tick source among them) fires at every step. A bar source
// carries its kind's name, which its state keys spell.
struct SourceKind {
  enum class Fires : std::uint8_t { start, stop, timer, bar, orderUpdate, positionUpdate } fires;
  QString barKind;
};

const SourceKind* sourceKind(const QString& schemaId) {
  using Fires = SourceKind::Fires;
  static const SchemaTable<SourceKind> kinds{
      {QStringLiteral("event.on_start"), {Fires::start, {}}},
      {QStringLiteral("event.on_stop"), {Fires::stop, {}}},
      {QStringLiteral("event.on_timer"), {Fires::timer, {}}},
      {QStringLiteral("event.on_bar"), {Fires::bar, QStringLiteral("bar")}},
      {QStringLiteral("event.on_bar_open"), {Fires::bar, QStringLiteral("bar_open")}},
      {QStringLiteral("event.on_bar_close"), {Fires::bar, QStringLiteral("bar_close")}},
      {QStringLiteral("event.on_order_update"), {Fires::orderUpdate, {}}},
      {QStringLiteral("event.on_trade_transaction"), {Fires::orderUpdate, {}}},
      {QStringLiteral("event.on_position_update"), {Fires::positionUpdate, {}}},
  };
  return kinds.find(schemaId);
}

}  // namespace

QString detail::runIntervalTimeframe(const Value& state) {
  const Value interval =
      state.contains(keys::contextInterval) ? state.value(keys::contextInterval) : state.value(keys::backtestInterval);
  return normalizeEventTimeframe(interval.isNull() ? QStringLiteral("1m") : valueText(interval));
}

const Value& RuntimeStep::outputOf(const QString& nodeId) const {
  if (!slotOutputs) return nodeOutputs.get(nodeId);
  static const Value none;
  const auto slot = prepared->outputSlotById.constFind(nodeId);
  if (slot == prepared->outputSlotById.cend()) return none;
  const auto at = static_cast<size_t>(*slot);
  return slotReads ? *slotReads[at] : (*slotOutputs)[at];
}

const Value& BlueprintRuntimeService::evaluateAndStore(RuntimeStep& step, const RuntimeGraphContext& graph,
                                                       const QString& nodeId, Value inputs, bool eventActive,
                                                       const QString& phase) {
  return evaluateAndStore(step, graph, *graph.entry(nodeId), std::move(inputs), eventActive, phase);
}

const Value& BlueprintRuntimeService::evaluateAndStore(RuntimeStep& step, const RuntimeGraphContext& graph,
                                                       const RuntimeNodeEntry& entry, Value inputs, bool eventActive,
                                                       const QString& phase) {
  // A traced step keeps every output in its traces: those stay maps of
  // their own.
  const auto kept = static_cast<size_t>(entry.entrySlot);
  if (!step.debugTrace && step.slotOutputs && kept < step.scratch->outputMaps.size())
    return evaluateInSlot(step, graph, entry, inputs, eventActive);
  const QString& nodeId = entry.id;
  const BlueprintNodeInstance& node = *entry.node;
  const BlueprintNodeSchema& schema = *entry.schema;
  // Only a trace shows the time, so only a traced step reads the clock.
  QElapsedTimer watch;
  if (step.debugTrace) watch.start();
  step.output = nullptr;
  std::uint8_t* family = kept < step.scratch->families.size() ? &step.scratch->families[kept] : nullptr;
  Value outputs = evaluateNode(step, eventActive, inputs, node, schema, graph, family, &entry);
  const qint64 elapsedUs = step.debugTrace ? watch.nsecsElapsed() / 1000 : 0;
  // The output moves to where the step keeps it, and the caller reads it
  // there: a copy would take and drop a reference to the kept map for
  // every node evaluation.
  const Value* stored = nullptr;
  if (step.slotOutputs) {
    Value& slot = (*step.slotOutputs)[static_cast<size_t>(entry.outputSlot)];
    // A null slot is built in place: null holds nothing to destroy, and an
    // assignment would go out of line to destroy it.
    if (slot.isNull()) {
      std::construct_at(&slot, std::move(outputs));
    } else {
      slot = std::move(outputs);
    }
    stored = &slot;
  } else {
    step.nodeOutputs.insert(nodeId, std::move(outputs));
    stored = &std::as_const(step.nodeOutputs).get(nodeId);
  }
  keepLatestNodeIntent(step, nodeId, schema, *stored);
  if (step.debugTrace)
    step.traces.push_back(buildNodeTrace(elapsedUs, eventActive, inputs, node, *stored, phase, schema));
  return *stored;
}

void BlueprintRuntimeService::runEventSources(RuntimeStep& step) {
  const RuntimeGraphContext& graph = step.mainGraph();
  // The sources' places, found once for the plan (usePrepared): no id is
  // hashed here or in the walks.
  std::vector<RuntimeRunScratch::EventSource>& sources = step.scratch->eventSources;
  for (size_t i = 0; i < sources.size(); ++i) {
    RuntimeRunScratch::EventSource& source = sources[i];
    if (source.entry < 0) continue;
    const RuntimeNodeEntry& entry = graph.dataEntries[static_cast<size_t>(source.entry)];
    if (!resolveEventSourceActive(step, entry, &source)) continue;
    static const QString kNoTrigger = QStringLiteral("NoTrigger");
    if (sameKeyText(step.trigger, kNoTrigger)) step.trigger = entry.schema->title;
    runEventWalk(step, graph.eventSourceIds[static_cast<qsizetype>(i)], source.entry);
  }
}

bool BlueprintRuntimeService::resolveEventSourceActive(RuntimeStep& step, const RuntimeNodeEntry& entry,
                                                       RuntimeRunScratch::EventSource* source) {
  const BlueprintNodeInstance& node = *entry.node;
  Value& state = step.state;
  const QString& id = entry.schema->id;
  // The source's input map, collected when first asked (before the walk,
  // which fills the source's kept map again). A source that no data wire
  // feeds and whose template makes no value per step, as a bar or tick
  // source usually is, has its template for its map: its ports are read
  // there in place, and only the order sources' filters, which read the
  // map as a whole, have it collected.
  std::optional<Value> collected;
  const auto inputs = [&]() -> const Value& {
    if (!collected) collected = collectStepInputs(step, entry);
    return *collected;
  };
  const ValueMap* plain =
      entry.incomingData.empty() && entry.inputsTemplate && entry.freshDefaults.empty() && entry.symbolDefaults.empty()
          ? &*entry.inputsTemplate
          : nullptr;
  const auto input = [&](const Key& key) -> const Value& {
    static const Value none;
    if (!plain) return inputs().get(key);
    const auto it = plain->find(key.text(), key.hash());
    return it == plain->end() ? none : it->second;
  };
  // Whether a data wire reaches the port: never for a source read in place.
  const auto connected = [&](const QString& port) { return plain ? false : connectedPort(inputs(), port); };
  static const Key kEnabled{QStringLiteral("enabled")};
  static const Key kIntervalSec{QStringLiteral("intervalSec")};
  static const Key kTimeframe{QStringLiteral("timeframe")};
  const SourceKind* kind = sourceKind(id);
  if (!kind) return true;  // "event.on_tick" and any other source
  switch (kind->fires) {
    case SourceKind::Fires::start:
      if (toBool(state.value(keys::eventStartFired), false)) return false;
      state.insert(keys::eventStartFired, true);
      return true;
    case SourceKind::Fires::stop:
      if (!toBool(input(kEnabled), true) || !toBool(state.value(keys::eventStopRequested), false) ||
          toBool(state.value(keys::eventStopFired), false))
        return false;
      state.insert(keys::eventStopFired, true);
      return true;
    case SourceKind::Fires::timer: {
      const bool enabled = !connected(QStringLiteral("enabled")) || toBool(input(kEnabled), true);
      if (!enabled) return false;
      const qint64 intervalSec = std::clamp<qint64>(connected(QStringLiteral("intervalSec"))
                                                        ? toInt(input(kIntervalSec), 60)
                                                        : toInt(node.params().value(QStringLiteral("intervalSec")), 60),
                                                    1, 86400);
      const Key lastKey = nodeKey(keys::eventTimerLast, node.id());
      const qint64 last = toInt(state.value(lastKey), 0);
      if (last > 0 && step.nowMs - last < intervalSec * 1000) return false;
      state.insert(lastKey, step.nowMs);
      return true;
    }
    case SourceKind::Fires::bar: {
      // A source read in place takes its timeframe from its template or its
      // node, both the plan's for good: worked out once for the plan (or
      // found once to be none, the run's interval then read at every step).
      std::optional<QString> fromNode;
      if (!source || (!source->bar && !source->timeframeFromState)) {
        fromNode = nodeEventTimeframe(input(kTimeframe), node);
        if (source && plain && fromNode) {
          const qint64 intervalMs = intervalToMilliseconds(*fromNode);
          Key bucketKey(keys::eventBarLastBucket(kind->barKind, node.id(), *fromNode));
          source->bar = RuntimeRunScratch::BarSource{*fromNode, intervalMs, std::move(bucketKey),
                                                     nodeKey(keys::eventTimeframe, node.id())};
        }
        if (source && plain && !fromNode) source->timeframeFromState = true;
      }
      if (source && source->bar) {
        RuntimeRunScratch::BarSource& bar = *source->bar;
        return fireBarBucket(state, step.nowMs / bar.intervalMs, bar.timeframe, bar.bucket, bar.bucketPlace,
                             bar.timeframeKey, bar.timeframePlace);
      }
      const QString timeframe = fromNode ? std::move(*fromNode) : detail::runIntervalTimeframe(state);
      const qint64 bucket = step.nowMs / intervalToMilliseconds(timeframe);
      BarSourceKeys& made = barSourceKeys(kind->barKind, node.id(), timeframe);
      return fireBarBucket(state, bucket, timeframe, made.bucket, made.bucketPlace, made.timeframeKey,
                           made.timeframePlace);
    }
    case SourceKind::Fires::orderUpdate: {
      const EventFilter filter = [&](const Value& event) { return matchesOrderEventFilter(inputs(), event); };
      return hasPendingQueuedEventForNode(filter, node.id(), keys::eventQueueOrderUpdate, state, step.scratch->queues);
    }
    case SourceKind::Fires::positionUpdate: {
      const EventFilter filter = [&](const Value& event) { return matchesPositionEventFilter(inputs(), event); };
      return hasPendingQueuedEventForNode(filter, node.id(), keys::eventQueuePositionUpdate, state,
                                          step.scratch->queues);
    }
  }
  return true;
}

void BlueprintRuntimeService::runEventWalk(RuntimeStep& step, const QString& sourceId, qsizetype sourceEntry) {
  const RuntimeGraphContext& graph = step.mainGraph();
  static const QString phase = QStringLiteral("event_flow");
  // The entries to visit by their place in the graph (-1: no entry).
  thread_local std::vector<std::pair<qsizetype, bool>> work;
  work.assign(1, {sourceEntry, true});
  // Where each flow wire read found its port in its node's outputs at the
  // last walk, by the read's turn in the walk: a walk of the same plan reads
  // its wires in the same turns, and a node's kept output map keeps its
  // keys' places, so the port is usually read there without a look-up. The
  // port asked for is held too and must be that very text again: another
  // plan's or source's walk may ask for another port at a turn (it is
  // looked up then).
  struct TurnSeen {
    QString asked;
    RuntimeRunScratch::PortSeen seen;
  };
  thread_local std::vector<TurnSeen> seenPorts;
  size_t turn = 0;
  qsizetype i = 0;
  for (; i < static_cast<qsizetype>(work.size()) && i < kEventWalkCap; ++i) {
    const auto [index, active] = work[static_cast<std::size_t>(i)];
    if (index < 0) continue;
    const RuntimeNodeEntry* entry = &graph.dataEntries[static_cast<size_t>(index)];
    const std::optional<bool> eventIn = entry->takesEventIn ? std::optional<bool>(active) : std::nullopt;
    const Value* read = evaluateFromSources(step, graph, *entry, phase, active, eventIn);
    const Value& outputs =
        read ? *read : evaluateAndStore(step, graph, *entry, collectStepInputs(step, *entry, eventIn), active, phase);
    for (const RuntimeNodeEntry::FlowOut& wire : entry->flowOut) {
      bool next = false;
      if (active) {
        const Value* port = nullptr;
        if (outputs.isMap()) {
          if (turn >= seenPorts.size()) seenPorts.resize(turn + 1);
          TurnSeen& at = seenPorts[turn++];
          const QString& asked = wire.fromPort.text();
          if (at.asked.data_ptr().data() != asked.data_ptr().data() || at.asked.size() != asked.size()) {
            at.asked = asked;
            at.seen = {};
          }
          port = at.seen.find(outputs.asMap(), asked, wire.fromPort.hash());
        }
        next = port && port->isBool() ? port->toBool() : true;
      }
      work.emplace_back(wire.target, next);
    }
  }
  // Dropping the rest silently would hide a cycle or a runaway fan-out.
  if (i < static_cast<qsizetype>(work.size())) {
    step.diagnostics.push_back(BlueprintRuntimeDiagnostic::warn(
        tr(QStringLiteral("blueprint_runtime_event_walk_cap_reached"),
           {{QStringLiteral("node"), sourceId}, {QStringLiteral("count"), QString::number(kEventWalkCap)}})));
  }
}

void BlueprintRuntimeService::runRefresh(RuntimeStep& step, Refresh kind) {
  static const QString phases[] = {QStringLiteral("risk_refresh"), QStringLiteral("chart_refresh"),
                                   QStringLiteral("chart_force_refresh")};
  const QString& phase = phases[static_cast<int>(kind)];
  for (const RuntimeGraphContext& graph : step.prepared->graphContexts) {
    const std::vector<qsizetype>& taken = kind == Refresh::risk               ? graph.riskEntries
                                          : kind == Refresh::eventDrivenChart ? graph.chartAfterEventFlowEntries
                                                                              : graph.chartTablesEntries;
    for (const qsizetype place : taken) {
      const RuntimeNodeEntry& entry = graph.dataEntries[static_cast<size_t>(place)];
      if (kind == Refresh::risk && riskOutputStands(step, entry)) continue;
      const bool active = kind == Refresh::forcedChart;
      // A chart node reads its inputs by key where it can, as in the walks,
      // and a risk node once its evaluator is known.
      if (evaluateFromSources(step, graph, entry, phase, active)) continue;
      Value inputs = collectStepInputs(step, entry);
      evaluateAndStore(step, graph, entry, std::move(inputs), active, phase);
    }
  }
}

}  // namespace kw::runtime
