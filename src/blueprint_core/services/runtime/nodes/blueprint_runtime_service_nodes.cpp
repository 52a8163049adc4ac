// Node evaluation: input collection and the dispatch over schema ids.
#include "blueprint_core/indicators/indicator_registry.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/matching/runtime_order_intents.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_chart.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_flow.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_logic.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_market.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_state.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_nodes_trading.h"
#include "blueprint_core/services/runtime/runtime_step.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"

#include <QScopeGuard>

#include <algorithm>
#include <optional>
#include <vector>

namespace kw::runtime {

using detail::RuntimeStep;

namespace {

bool isKnownFamily(const QString& schemaId) {
  static const QStringList prefixes{"event.", "market.", "chart.", "logic.", "signal.", "strategy.",
                                    "risk.",  "order.",  "state.", "tool.",  "math.",   "bool."};
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return schemaId.startsWith(p); });
}

}  // namespace

namespace {

// Where input collection finds a wire's source outputs: a map by node id,
// or a step's output slots (a prepared node's wires know their slot), each
// read where the step's slot reads point (RuntimeStep::slotReads). It
// holds the first of those itself (they are not resized while a step
// evaluates), so a loop over wires that copies it reads each slot without
// loading the vector again after every store.
class SourceOutputs {
 public:
  explicit SourceOutputs(const Value& byId) : byId_(&byId.asMap()) {}
  explicit SourceOutputs(const Value* const* slotReads) : slots_(slotReads) {}
  // The source's output map, or null when it has none in this step.
  [[gnu::always_inline]] const ValueMap* of(const BlueprintConnection& wire,
                                            const RuntimeNodeEntry::WireInput* prepared) const {
    if (!byId_) {
      if (prepared->sourceSlot < 0) return nullptr;
      const Value& outputs = *slots_[static_cast<size_t>(prepared->sourceSlot)];
      return outputs.isMap() ? &outputs.asMap() : nullptr;
    }
    const auto it = prepared ? byId_->find(wire.fromNodeId, prepared->sourceHash) : byId_->find(wire.fromNodeId);
    return it == byId_->end() || !it->second.isMap() ? nullptr : &it->second.asMap();
  }
  bool bySlot() const { return !byId_; }
  // The value read for an output slot (not -1), by slot.
  [[gnu::always_inline]] const Value& slotRead(int slot) const { return *slots_[static_cast<size_t>(slot)]; }

 private:
  const ValueMap* byId_ = nullptr;  // null: by slot
  const Value* const* slots_ = nullptr;
};

SourceOutputs sourcesOf(const RuntimeStep& step) {
  return step.slotOutputs ? SourceOutputs(step.slotReads) : SourceOutputs(step.nodeOutputs);
}

// Every node runs this once or more per step: one map sized up front, each
// source and port found once (a prepared node brings its hashes and port
// facts), the connected ports kept without copies.
Value collectInputs(const BlueprintConnectionList& incoming, const RuntimeNodeEntry::WireInput* prepared,
                    const SourceOutputs& sources, const BlueprintNodeSchema& schema, const Value* state) {
  static const QString connectedKey = QStringLiteral("__connectedPorts");
  ValueMap inputs;
  inputs.reserve(incoming.size() + schema.inputs.size() + 1);
  std::vector<const QString*> connected;
  connected.reserve(incoming.size());
  std::vector<std::pair<const QString*, ValueList>> multi;
  for (size_t w = 0; w < incoming.size(); ++w) {
    const BlueprintConnection& wire = incoming[w];
    const QString& key = wire.toPortKey;
    const bool first = prepared ? prepared[w].firstToPort
                                : std::none_of(connected.begin(), connected.end(),
                                               [&](const QString* k) { return *k == key; });
    if (first) connected.push_back(&key);
    const ValueMap* source = sources.of(wire, prepared ? &prepared[w] : nullptr);
    if (!source) continue;
    const ValueMap& ports = *source;
    const auto value = prepared ? ports.find(wire.fromPortKey, prepared[w].portHash) : ports.find(wire.fromPortKey);
    if (value == ports.end()) continue;
    bool multiPort = false;
    if (prepared) {
      multiPort = prepared[w].multi;
    } else {
      const auto port = std::find_if(schema.inputs.begin(), schema.inputs.end(),
                                     [&](const BlueprintPortSchemaPtr& p) { return p->key == key; });
      multiPort = port != schema.inputs.end() && (*port)->multi;
    }
    if (multiPort) {
      auto list = std::find_if(multi.begin(), multi.end(), [&](const auto& m) { return *m.first == key; });
      if (list == multi.end()) list = multi.insert(multi.end(), {&key, ValueList{}});
      list->second.push_back(value->second);
    } else {
      inputs.insert_or_assign(key, value->second);
    }
  }
  for (auto& [key, list] : multi) inputs.insert_or_assign(*key, Value(std::move(list)));
  for (const auto& port : schema.inputs) {
    auto [it, added] = inputs.try_emplace(port->key);
    if (!added) continue;
    it.value() = state && port->valueType == BlueprintValueType::symbol ? unwiredSymbolValue(*state)
                                                                        : unwiredInputValue(port->valueType);
  }
  if (!connected.empty()) {
    ValueList ports;
    ports.reserve(connected.size());
    for (const QString* key : connected) ports.emplace_back(*key);
    inputs.insert_or_assign(connectedKey, Value(std::move(ports)));
  }
  return Value(std::move(inputs));
}

}  // namespace

Value BlueprintRuntimeService::collectNodeInputs(const BlueprintConnectionList& incoming, const Value& nodeOutputs,
                                                 const BlueprintNodeSchema& schema, const Value* state) {
  return collectInputs(incoming, nullptr, SourceOutputs(nodeOutputs), schema, state);
}

namespace {

using PortSeen = RuntimeRunScratch::PortSeen;

// The value of a wire's port in its source's outputs, or null: first where
// it was seen last, when asked so.
[[gnu::always_inline]] inline const Value* portValue(const ValueMap& ports, const BlueprintConnection& wire,
                                                     const RuntimeNodeEntry::WireInput& in, PortSeen* seen) {
  if (seen) return seen->find(ports, wire.fromPortKey, in.portHash);
  const auto it = ports.find(wire.fromPortKey, in.portHash);
  return it == ports.end() ? nullptr : &it->second;
}

// Usually every source of a prepared node answers: then its inputs are the
// template with the wired values filled in, and no key is hashed. The
// wired values in wire order (the first of `values`, which may hold more),
// or false when a source or port is missing.
// `out` has room for every wire of the entry.
[[gnu::always_inline]] inline bool wiredValues(const RuntimeNodeEntry& entry, const SourceOutputs& sources,
                                               const Value** const out, PortSeen* seen = nullptr) {
  const size_t count = entry.incomingData.size();
  // Held in locals: a store of a value's address may alias any pointer in
  // memory, and the loop would load each vector's ends again after it.
  const SourceOutputs from = sources;
  const BlueprintConnection* const wires = entry.incomingData.data();
  const RuntimeNodeEntry::WireInput* const in = entry.wireInputs.data();
  size_t w = 0;
  // First the wires whose port stands where it was seen last, by slot, as
  // nearly every wire does at every step: a loop that calls nothing keeps
  // its pointers in registers, where the look-ups' calls made the loop
  // below save and load them for every wire. The first that does not
  // stand, and those after it, go the whole way.
  if (seen && from.bySlot()) {
    for (; w < count; ++w) {
      // A slot's read is never null: only a wire without a slot has none.
      // The slot as the place keeps it, laid out with the plan: one table
      // read for each wire.
      if (seen[w].slot < 0) break;
      const Value& outputs = from.slotRead(seen[w].slot);
      if (!outputs.isMap()) break;
      const Value* value = seen[w].standing(outputs.asMap());
      if (!value) break;
      out[w] = value;
    }
  }
  for (; w < count; ++w) {
    const ValueMap* source = from.of(wires[w], &in[w]);
    if (!source) return false;
    const Value* value = portValue(*source, wires[w], in[w], seen ? &seen[w] : nullptr);
    if (!value) return false;
    out[w] = value;
  }
  return true;
}

// The same into `values`, grown to room for every wire: the nodes of a plan
// ask in turn at every step, each with its own number of wires.
[[gnu::always_inline]] inline bool wiredValues(const RuntimeNodeEntry& entry, const SourceOutputs& sources,
                                               std::vector<const Value*>& values, PortSeen* seen = nullptr) {
  if (values.size() < entry.incomingData.size()) values.resize(entry.incomingData.size());
  return wiredValues(entry, sources, values.data(), seen);
}

// The template's map (or a map holding its entries) with this step's
// values; "__connectedPorts" left as it is when asked.
void fillFromTemplate(ValueMap& inputs, const RuntimeNodeEntry& entry, const std::vector<const Value*>& values,
                      const Value* state, bool keepConnected = false) {
  for (size_t w = 0; w < entry.wireSlots.size(); ++w) inputs.nth(entry.wireSlots[w]).value() = *values[w];
  for (const auto& [slot, type] : entry.freshDefaults) inputs.nth(slot).value() = unwiredInputValue(type);
  if (state && !entry.symbolDefaults.empty()) {
    const Value symbol = unwiredSymbolValue(*state);
    for (const qsizetype slot : entry.symbolDefaults) inputs.nth(slot).value() = symbol;
  }
  if (entry.connectedSlot >= 0 && !keepConnected)
    inputs.nth(entry.connectedSlot).value() = Value(ValueList(entry.connectedPorts));
}

}  // namespace

namespace {

Value collectEntryInputs(const RuntimeNodeEntry& entry, const SourceOutputs& sources, const Value* state) {
  std::vector<const Value*> values;
  if (entry.inputsTemplate && wiredValues(entry, sources, values)) {
    ValueMap inputs = *entry.inputsTemplate;
    fillFromTemplate(inputs, entry, values, state);
    return Value(std::move(inputs));
  }
  return collectInputs(entry.incomingData, entry.wireInputs.data(), sources, *entry.schema, state);
}

}  // namespace

Value BlueprintRuntimeService::collectNodeInputs(const RuntimeNodeEntry& entry, const Value& nodeOutputs,
                                                 const Value* state) {
  return collectEntryInputs(entry, SourceOutputs(nodeOutputs), state);
}

namespace {

using InputFill = RuntimeRunScratch::InputFill;
using InputLayout = RuntimeRunScratch::InputLayout;

// Every wire's value, null where its source or port does not answer, and
// which of them answered, bit by wire.
// `values` may hold more than the entry's wires (room kept for a plan's
// nodes); only the first are written.
std::uint64_t answeredValues(const RuntimeNodeEntry& entry, const SourceOutputs& sources,
                             std::vector<const Value*>& values, PortSeen* seen) {
  const size_t count = entry.incomingData.size();
  if (values.size() < count) values.resize(count);
  // In locals, as in wiredValues.
  const SourceOutputs from = sources;
  const BlueprintConnection* const wires = entry.incomingData.data();
  const RuntimeNodeEntry::WireInput* const in = entry.wireInputs.data();
  const Value** const out = values.data();
  std::uint64_t answered = 0;
  for (size_t w = 0; w < count; ++w) {
    out[w] = nullptr;
    const ValueMap* source = from.of(wires[w], &in[w]);
    if (!source) continue;
    out[w] = portValue(*source, wires[w], in[w], &seen[w]);
    if (out[w]) answered |= std::uint64_t{1} << w;
  }
  return answered;
}

// Where each slot of a map that collectInputs laid out for these answering
// wires takes its value from; false when a slot has no known origin.
bool layOut(const RuntimeNodeEntry& entry, const ValueMap& inputs, const std::vector<const Value*>& values,
            std::vector<InputFill>& fills) {
  static const QString connectedKey = QStringLiteral("__connectedPorts");
  const BlueprintConnectionList& wires = entry.incomingData;
  fills.clear();
  for (const auto& input : inputs) {
    // Named, not bound: clang 15 lambdas cannot capture a structured binding.
    const QString& key = input.first;
    InputFill& fill = fills.emplace_back();
    if (!wires.empty() && key == connectedKey) {
      fill.from = InputFill::From::connectedPorts;
      continue;
    }
    bool multi = false;
    for (size_t w = 0; w < wires.size(); ++w)
      if (values[w] && wires[w].toPortKey == key) {
        fill.wires.push_back(w);
        multi = entry.wireInputs[w].multi;
      }
    if (!fill.wires.empty()) {
      // One value: the last wire to the port wins, as insert_or_assign does.
      if (!multi) fill.wires.erase(fill.wires.begin(), fill.wires.end() - 1);
      fill.from = multi ? InputFill::From::wires : InputFill::From::wire;
      continue;
    }
    const auto& ports = entry.schema->inputs;
    const auto port = std::find_if(ports.begin(), ports.end(), [&](const auto& p) { return p->key == key; });
    if (port == ports.end()) return false;
    fill.from = (*port)->valueType == BlueprintValueType::symbol ? InputFill::From::symbol : InputFill::From::fallback;
    fill.type = static_cast<int>((*port)->valueType);
  }
  return true;
}

// A kept map laid out as `fills` with this step's values: equal to a fresh
// collectInputs for the same answering wires.
void refill(ValueMap& inputs, const RuntimeNodeEntry& entry, const std::vector<InputFill>& fills,
            const std::vector<const Value*>& values, const Value& state) {
  std::optional<Value> symbol;
  for (size_t i = 0; i < fills.size(); ++i) {
    const InputFill& fill = fills[i];
    Value& slot = inputs.nth(i).value();
    switch (fill.from) {
      case InputFill::From::wire:
        slot = *values[fill.wires.front()];
        break;
      case InputFill::From::wires: {
        // Under copy-on-write the last step's list is written again (a copy
        // only while someone else still holds it); with shared references
        // a holder would see the write, so the list is a new one.
        if (kw::detail::copiesOnWrite() && slot.isList() && slot.size() == static_cast<qsizetype>(fill.wires.size())) {
          ValueList& list = slot.mutableList();
          for (size_t i = 0; i < fill.wires.size(); ++i) list[i] = *values[fill.wires[i]];
          break;
        }
        ValueList list;
        list.reserve(fill.wires.size());
        for (const size_t w : fill.wires) list.push_back(*values[w]);
        slot = Value(std::move(list));
        break;
      }
      case InputFill::From::fallback:
        slot = unwiredInputValue(static_cast<BlueprintValueType>(fill.type));
        break;
      case InputFill::From::symbol:
        if (!symbol) symbol = unwiredSymbolValue(state);
        slot = *symbol;
        break;
      case InputFill::From::connectedPorts:
        // The node's own list, only ever read: kept like the template's.
        if (!slot.isList()) slot = Value(ValueList(entry.connectedPorts));
        break;
    }
  }
}

}  // namespace

Value BlueprintRuntimeService::collectStepInputs(RuntimeStep& step, const RuntimeNodeEntry& entry,
                                                 std::optional<bool> eventIn) {
  static const Key kEventIn{QStringLiteral("eventIn")};
  thread_local std::vector<const Value*> values;
  const SourceOutputs sources = sourcesOf(step);
  const auto keptSlot = static_cast<size_t>(entry.entrySlot);
  // A traced step keeps every node's inputs: those get maps of their own.
  if (step.debugTrace || keptSlot >= step.scratch->inputs.size() || entry.incomingData.size() > 64) {
    Value inputs = collectEntryInputs(entry, sources, &step.state);
    if (eventIn) inputs.insert(kEventIn, *eventIn);
    return inputs;
  }
  Value& kept = step.scratch->inputs[keptSlot];
  InputLayout& layout = step.scratch->layouts[keptSlot];
  step.scratch->refilled.push_back(&entry);
  std::vector<PortSeen>& seen = step.scratch->ports[keptSlot].wires;
  seen.resize(entry.incomingData.size());
  if (!entry.inputsTemplate || !wiredValues(entry, sources, values, seen.data())) {
    // The sources that answer decide the layout: the same ones as last
    // time refill the kept map in place.
    const std::uint64_t answered = answeredValues(entry, sources, values, seen.data());
    if (layout.kind != InputLayout::Kind::answered || layout.answered != answered || !kept.isMap() ||
        kept.size() != static_cast<qsizetype>(layout.fills.size())) {
      kept = collectInputs(entry.incomingData, entry.wireInputs.data(), sources, *entry.schema, &step.state);
      const bool known = layOut(entry, kept.asMap(), values, layout.fills);
      layout.kind = known ? InputLayout::Kind::answered : InputLayout::Kind::none;
      layout.answered = answered;
      if (!known) {
        Value inputs = std::move(kept);
        kept = Value();
        if (eventIn) inputs.insert(kEventIn, *eventIn);
        return inputs;
      }
    } else {
      refill(kept.mutableMap(), entry, layout.fills, values, step.state);
    }
    if (eventIn) {
      ValueMap& inputs = kept.mutableMap();
      if (auto it = inputs.find(kEventIn.text(), kEventIn.hash()); it != inputs.end()) {
        it.value() = *eventIn;
      } else {
        kept.insert(kEventIn, *eventIn);
      }
    }
    return kept;
  }
  const ValueMap& templ = *entry.inputsTemplate;
  if (layout.kind != InputLayout::Kind::fromTemplate || !kept.isMap() ||
      kept.size() != static_cast<qsizetype>(templ.size())) {
    kept = Value(ValueMap(templ));
    layout.kind = InputLayout::Kind::fromTemplate;
  }
  // Every unwired slot back to the template first: a pass may have set one
  // (the event walk's "eventIn") on the last step's map; the wired ones are
  // all set below. The wired ports' list is the node's for good and only
  // ever read: the kept map keeps it.
  ValueMap& inputs = kept.mutableMap();
  const auto connected = static_cast<size_t>(entry.connectedSlot);
  const bool keepConnected = entry.connectedSlot >= 0 && inputs.nth(connected)->second.isList();
  for (const qsizetype i : entry.unwiredSlots) inputs.nth(static_cast<size_t>(i)).value() = templ.nth(i)->second;
  fillFromTemplate(inputs, entry, values, &step.state, keepConnected);
  if (eventIn) {
    if (auto it = inputs.find(kEventIn.text(), kEventIn.hash()); it != inputs.end()) {
      it.value() = *eventIn;
    } else {
      kept.insert(kEventIn, *eventIn);
    }
  }
  return kept;
}

void BlueprintRuntimeService::releaseKeptInputs(const RuntimePreparedContext& prepared) {
  // A kept map would otherwise hold the last step's wired values until the
  // next step sets them again: a producer that writes its kept series or map
  // in place (an indicator's lines, a window moved on by a bar) would find it
  // shared and copy it first. Only containers are let go (a number holds
  // nothing), and a port's list of several values keeps its room for the
  // next step's values. Every wired slot is set again before the node reads
  // it. With shared references a holder of the map would see the write, so
  // the maps keep their values then. Only the maps a step used since the
  // last release can hold any: the others are not visited.
  std::vector<const RuntimeNodeEntry*>& refilled = scratch_.refilled;
  const auto done = qScopeGuard([&] { refilled.clear(); });
  // Most steps refill none (their nodes read their sources straight): the
  // plan's weak pointer is then not locked.
  if (refilled.empty() || !kw::detail::copiesOnWrite() || scratch_.inputsPlan.lock().get() != &prepared) return;
  const auto container = [](const Value& v) {
    const Value::Kind kind = v.kind();
    return kind != Value::Kind::null && kind != Value::Kind::boolean && kind != Value::Kind::integer &&
           kind != Value::Kind::real && kind != Value::Kind::string;
  };
  thread_local std::vector<std::pair<size_t, bool>> held;  // a slot, and whether its list's items go
  for (const RuntimeNodeEntry* refilledEntry : refilled) {
    const RuntimeNodeEntry& entry = *refilledEntry;
    const auto slot = static_cast<size_t>(entry.entrySlot);
    if (slot >= scratch_.inputs.size()) continue;
    Value& kept = scratch_.inputs[slot];
    if (!kept.isMap()) continue;
    const InputLayout& layout = scratch_.layouts[slot];
    const ValueMap& map = std::as_const(kept).asMap();
    held.clear();
    if (layout.kind == InputLayout::Kind::fromTemplate) {
      for (const qsizetype at : entry.wireSlots)
        if (static_cast<size_t>(at) < map.size() && container(map.nth(static_cast<size_t>(at))->second))
          held.emplace_back(static_cast<size_t>(at), false);
    } else if (layout.kind == InputLayout::Kind::answered) {
      for (size_t i = 0; i < layout.fills.size() && i < map.size(); ++i) {
        const Value& value = map.nth(i)->second;
        switch (layout.fills[i].from) {
          case InputFill::From::wire:
            if (container(value)) held.emplace_back(i, false);
            break;
          case InputFill::From::wires:
            if (value.isList() && std::any_of(value.asList().begin(), value.asList().end(), container))
              held.emplace_back(i, true);
            break;
          default:
            break;
        }
      }
    }
    if (held.empty()) continue;
    ValueMap& writable = kept.mutableMap();
    for (const auto& [at, items] : held) {
      Value& value = writable.nth(at).value();
      if (!items) {
        value = Value();
        continue;
      }
      for (Value& item : value.mutableList()) item = Value();
    }
  }
}

namespace {

// Which evaluator computes a node depends on its schema id and the plan
// alone: the first one that answers is kept, and later evaluations go
// straight to it instead of asking every one before it again.
enum Family : std::uint8_t { unknown, preparedIndicator, indicator, chart, market, flow, logic, state, trading, rest };

// A formula node's variables as its input map would hold them, read from
// its sources' outputs and its template (RuntimeNodeEntry::formulaSlots);
// the whole map, for the rare look-up that goes further, is collected as
// the input map would be.
class SlotVariables : public BlueprintExpressionProgram::Variables {
 public:
  SlotVariables(const RuntimeNodeEntry& entry, const std::vector<const Value*>& values, const SourceOutputs& sources,
                const Value& state)
      : entry_(entry), values_(values), sources_(sources), state_(state) {}
  const Value* exact(int name) const override {
    const RuntimeNodeEntry::FormulaSlot& at = entry_.formulaSlots[static_cast<size_t>(name)];
    if (at.wire >= 0) return values_[static_cast<size_t>(at.wire)];
    if (at.slot >= 0) return &entry_.inputsTemplate->nth(static_cast<size_t>(at.slot))->second;
    return nullptr;
  }
  const ValueMap& whole() const override {
    if (!whole_)
      whole_ = expression::buildVariables(collectEntryInputs(entry_, sources_, &state_), entry_.formula->aliases);
    return *whole_;
  }

 private:
  const RuntimeNodeEntry& entry_;
  const std::vector<const Value*>& values_;
  const SourceOutputs& sources_;
  const Value& state_;
  mutable std::optional<ValueMap> whole_;
};

// The inputs of a node that reads them by key, as its input map would hold
// them: a wired port's value from its source's outputs, an unwired one's
// from the template, "eventIn" from the event walk, an unwired symbol the
// run's, the wired ports' list the node's. A container default, made anew
// for each step, and a port whose wire's source or port does not answer
// in this step (a null value) are looked up in the input map, collected
// then.
class SourceInputs final : public RuntimeNodeInputs {
  inline static const Key kEventIn{QStringLiteral("eventIn")};
  inline static const Value kEventInOn{true};
  inline static const Value kEventInOff{false};

 public:
  // `kept` is where the run keeps the place of the node's one key read at
  // every step (getKept), or null.
  SourceInputs(const RuntimeNodeEntry& entry, const std::vector<const Value*>& values, const SourceOutputs& sources,
               const Value& state, std::optional<bool> eventIn, Place* kept = nullptr)
      : entry_(entry),
        values_(values),
        sources_(sources),
        state_(state),
        eventIn_(!eventIn   ? nullptr
                 : *eventIn ? &kEventInOn
                            : &kEventInOff),
        kept_(kept) {}
  // Lets placedWire() read the wired ports in line, as getPlaced() answers
  // them: for a prepared indicator, which reads its "series" so at every
  // step (the other nodes' views are made without it).
  void readWiresInLine() {
    if (entry_.inputsTemplate) setWiring(&*entry_.inputsTemplate, entry_.templateWires.data(), &values_);
  }
  // In the step's frame: a view that made nothing has only a flag to check.
  [[gnu::always_inline]] ~SourceInputs() override {}
  const Value& get(const Key& key) const override {
    static const Value none;
    if (eventIn_ && key == kEventIn) return *eventIn_;
    if (!entry_.inputsTemplate) return untemplated(key);
    const ValueMap& templ = *entry_.inputsTemplate;
    const auto it = templ.find(key.text(), key.hash());
    if (it == templ.end()) return none;
    return atSlot(it - templ.begin(), key);
  }
  // The template is the node's for good, so a place whose key is still the
  // very text found there holds the key. A wired key still at its place, as
  // a kernel's "series" is at every step, is answered with no frame of its
  // own.
  // "eventIn" given by the walk is answered before any place: the
  // template's places hold for every other key.
  const Value& getPlaced(const Key& key, Place& place) const override {
    if (eventIn_ && key == kEventIn) return *eventIn_;
    if (entry_.inputsTemplate) {
      const ValueMap& templ = *entry_.inputsTemplate;
      if (place.text && place.index < templ.size() && templ.nth(place.index)->first.constData() == place.text)
        if (const int wire = entry_.templateWires[place.index]; wire >= 0 && values_[static_cast<size_t>(wire)])
          return *values_[static_cast<size_t>(wire)];
    }
    return findPlaced(key, place);
  }
  const Value& getKept(const Key& key) const override { return kept_ ? getPlaced(key, *kept_) : get(key); }
  // The node's own list of wired ports, which "__connectedPorts" holds,
  // compared in line: a chart node asks for a few short port keys a bar.
  bool connected(const QString& port) const override {
    for (const Value& wired : entry_.connectedPorts)
      if (wired.isString() && sameChartText(wired.stringRef(), port)) return true;
    return false;
  }
  const Value& map() const override {
    std::optional<Value>& whole = made().whole;
    if (!whole) {
      whole = collectEntryInputs(entry_, sources_, &state_);
      if (eventIn_) whole->insert(kEventIn, *eventIn_);
    }
    return *whole;
  }
  // The template's keys are the map's, unless "eventIn" goes after them or
  // a wire does not answer (its port's default then goes after the wired
  // ports).
  const ValueMap* layout() const override {
    if (!entry_.inputsTemplate) return nullptr;
    if (std::find(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(entry_.incomingData.size()),
                  nullptr) != values_.begin() + static_cast<std::ptrdiff_t>(entry_.incomingData.size()))
      return nullptr;
    const ValueMap& templ = *entry_.inputsTemplate;
    return eventIn_ && templ.find(kEventIn.text(), kEventIn.hash()) == templ.end() ? nullptr : &templ;
  }

 private:
  // getPlaced() for any other key or place.
  const Value& findPlaced(const Key& key, Place& place) const {
    if (!entry_.inputsTemplate) return get(key);
    const ValueMap& templ = *entry_.inputsTemplate;
    if (place.text && place.index < templ.size() && templ.nth(place.index)->first.constData() == place.text)
      return atSlot(place.index, key);
    const auto it = templ.find(key.text(), key.hash());
    if (it == templ.end()) return get(key);
    place = {static_cast<std::uint32_t>(it - templ.begin()), it->first.constData()};
    return atSlot(it - templ.begin(), key);
  }

  // The value at `slot` of the template, the key's place.
  const Value& atSlot(qsizetype slot, const Key& key) const {
    const ValueMap& templ = *entry_.inputsTemplate;
    if (const int wire = entry_.templateWires[static_cast<size_t>(slot)]; wire >= 0) {
      // The last wire to the port did not answer: an earlier one's value or
      // the port's default, as the map has it.
      const Value* value = values_[static_cast<size_t>(wire)];
      return value ? *value : map().get(key);
    }
    if (!entry_.madePerStep(slot)) return templ.nth(static_cast<size_t>(slot))->second;
    if (std::find(entry_.symbolDefaults.begin(), entry_.symbolDefaults.end(), slot) != entry_.symbolDefaults.end()) {
      std::optional<Value>& symbol = made().symbol;
      if (!symbol) symbol = unwiredSymbolValue(state_);
      return *symbol;
    }
    if (slot == entry_.connectedSlot) {
      std::optional<Value>& connected = made().connected;
      if (!connected) connected = Value(ValueList(entry_.connectedPorts));
      return *connected;
    }
    return map().get(key);
  }

  // A node with a port of several values has no template: a port of one
  // value reads the last wire to it, and the rest is looked up in the map.
  const Value& untemplated(const Key& key) const {
    static const Value none;
    static const QString connectedKey = QStringLiteral("__connectedPorts");
    const BlueprintConnectionList& wires = entry_.incomingData;
    for (size_t w = wires.size(); w-- > 0;) {
      if (wires[w].toPortKey != key.text()) continue;
      if (entry_.wireInputs[w].multi || !values_[w]) break;
      return *values_[w];
    }
    const bool port = entry_.schema->inputByKey(key.text()) || (!wires.empty() && key.text() == connectedKey);
    return port ? map().get(key) : none;
  }

  const RuntimeNodeEntry& entry_;
  const std::vector<const Value*>& values_;
  const SourceOutputs& sources_;
  const Value& state_;
  // "eventIn" as the walk gave it, one of two values made once: a view is
  // built for most nodes of every step, and most are given none.
  const Value* eventIn_;
  Place* kept_;
  // What the view makes when first asked, in one place: a kernel's view
  // asks none of it, and then only one flag is set and checked.
  struct Made {
    std::optional<Value> symbol;
    std::optional<Value> connected;
    std::optional<Value> whole;
  };
  Made& made() const { return made_ ? *made_ : made_.emplace(); }
  mutable std::optional<Made> made_;
};

}  // namespace

namespace {

// evaluateInSlot's work, with `evaluate` given the node's kept `family` (or
// null) computing the output: the node's earlier output in this step is
// replaced and nobody reads it meanwhile, so it is let go of first and the
// kept map refilled without another holder; the output is built in the
// slot, and an order or strategy node's intent kept.
template <typename Evaluate>
[[gnu::always_inline]] inline const Value& buildInSlot(RuntimeStep& step, const RuntimeNodeEntry& entry,
                                                       const RuntimeNodeEntry::StepRead& read, bool producesIntent,
                                                       std::uint8_t* family, Evaluate&& evaluate) {
  const auto kept = static_cast<size_t>(read.entrySlot);
  RuntimeRunScratch& scratch = *step.scratch;
  Value& slot = (*step.slotOutputs)[static_cast<size_t>(read.outputSlot)];
  if (!slot.isNull()) emptyValue(slot);
  RuntimeOutputMap output(scratch.outputMaps[kept]);
  step.output = &output;
  const auto done = qScopeGuard([&] { step.output = nullptr; });
  constructInSlot(slot, [&] { return evaluate(family, output.kept()); });
  if (producesIntent) keepLatestNodeIntent(step, entry.id, slot, &scratch.ports[kept].intentPlace);
  return slot;
}

// The families whose evaluators a node read so may be asked without a map,
// bit by family: those that read the view; a formula as a logic node. A
// chart node without a template has a port of several values (a plotchar's
// "shape"): it reads its one-value ports (a marker's condition, at every
// bar) from the view, and the view collects the map only for the rest,
// which a marker reads at the bars it draws.
constexpr std::uint32_t viewFamilies(RuntimeNodeEntry::StepRead::Reads reads) {
  using Reads = RuntimeNodeEntry::StepRead::Reads;
  constexpr std::uint32_t byKey =
      1u << logic | 1u << flow | 1u << market | 1u << trading | 1u << preparedIndicator | 1u << chart;
  switch (reads) {
    case Reads::byKey:
    case Reads::byKeyFromTemplate:
      return byKey;
    case Reads::formulaSlots:
      return 1u << logic;
    case Reads::map:
      break;
  }
  return 0;
}

}  // namespace

const Value& BlueprintRuntimeService::evaluateInSlot(RuntimeStep& step, const RuntimeGraphContext& graph,
                                                     const RuntimeNodeEntry& entry, const Value& inputs,
                                                     bool eventActive) {
  // The slots from the entry's own members, as evaluateAndStore checked
  // them.
  RuntimeNodeEntry::StepRead read = entry.stepRead;
  read.entrySlot = entry.entrySlot;
  read.outputSlot = entry.outputSlot;
  std::vector<std::uint8_t>& families = step.scratch->families;
  const auto kept = static_cast<size_t>(read.entrySlot);
  std::uint8_t* family = kept < families.size() ? &families[kept] : nullptr;
  return buildInSlot(step, entry, read, producesNodeIntent(*entry.schema), family, [&](std::uint8_t* known, Value&) {
    return evaluateNode(step, eventActive, inputs, *entry.node, *entry.schema, graph, known, &entry);
  });
}

namespace {

// evaluateChartNode's work, in line where a node's step dispatches to it.
[[gnu::always_inline]] inline Value chartNodeOutputs(RuntimeStep& step, const BlueprintRuntimeChartExtension& chart,
                                                     bool eventActive, const Value& inputs,
                                                     const BlueprintNodeInstance& node, const RuntimeNodeEntry* entry) {
  const ChartNodeCall call{
      eventActive, inputs, node, step.nowMs, step.state, step.nodeInputs, step.chartSideEffectsSuppressed};
  // A prepared entry brings its evaluator itself.
  if (entry && entry->chartFunction) return entry->chartFunction(chart, call);
  const int evaluator =
      entry && entry->chartEvaluator >= -1 ? entry->chartEvaluator : chartNodeEvaluator(node.schemaId());
  return evaluateChartNodeWith(evaluator, chart, call);
}

// The input map handed to an evaluator that reads its view instead: made
// once, where a static in the functions below was checked at every node.
const Value kNoMap;

// A prepared indicator evaluated from its wired `values` in its output slot;
// `hold(keys)` holds its kept keys to the bar.
template <typename Hold>
[[gnu::always_inline]] inline const Value& indicatorInSlot(RuntimeStep& step, const RuntimeNodeEntry& entry,
                                                           const std::vector<const Value*>& values,
                                                           const SourceOutputs& sources, std::optional<bool> eventIn,
                                                           Hold&& hold) {
  // Evaluated as evaluateNode would: its kept keys held to the bar, its
  // evaluator handed the inputs and its kept output map. A kernel whose
  // "series" is wired is handed that wire's value alone and refills its
  // kept map, which its consumers then read where it is kept: the slot
  // stays null, and no share of the map is taken here and dropped after the
  // step. It reads neither the step's output map nor its views: only its
  // slot is set up (as buildInSlot would).
  const RuntimeNodeEntry::StepRead& read = entry.stepRead;
  RuntimeRunScratch& scratch = *step.scratch;
  BlueprintIndicatorNodeEvaluator& indicator = *read.indicator;
  const auto at = static_cast<size_t>(read.outputSlot);
  Value& slot = (*step.slotOutputs)[at];
  if (!slot.isNull()) emptyValue(slot);
  Value& keptOutput = scratch.outputMaps[static_cast<size_t>(read.entrySlot)];
  if (const QStringList& held = indicator.heldStateKeys(); !held.isEmpty()) hold(held);
  const bool refilled = read.kernelSeriesWire >= 0 &&
                        indicator.refillKernelSeries(*values[static_cast<size_t>(read.kernelSeriesWire)], keptOutput);
  // Else one named output, built in the slot; so is a copy of the kept map
  // where another entry writes the slot too.
  if (!refilled || !read.ownsOutputSlot)
    constructInSlot(slot, [&] {
      if (refilled) return Value(keptOutput);
      SourceInputs inputs(entry, values, sources, step.state, eventIn);
      inputs.readWiresInLine();
      return indicator.evaluate(kNoMap, step.state, &keptOutput, &inputs);
    });
  // The read may stay at the kept map when the node is evaluated again in
  // the step the other way (a flow wire leading to it, which the event walk
  // follows, with its series no longer a real series there): every way a
  // kernel computes in an untraced step (this one, and evaluateNode's from
  // buildInSlot) writes its output into this same kept map, so the map
  // holds the last evaluation's output, as the slot does.
  const bool kept = refilled && read.ownsOutputSlot;
  const Value* out = kept ? &keptOutput : &slot;
  if (kept) {
    step.slotReads[at] = out;
    scratch.outputsReadKept = true;
  }
  if (read.producesIntent)
    keepLatestNodeIntent(step, entry.id, *out, &scratch.ports[static_cast<size_t>(read.entrySlot)].intentPlace);
  return *out;
}

}  // namespace

// A kept kernel's entry has its prepared indicator (StepRead::keptKernel),
// which evaluateNode asks first and which always answers: its family stays
// the one its first evaluation would set.
void BlueprintRuntimeService::knowKeptKernels(std::vector<std::uint8_t>& families, const RuntimeGraphContext& graph) {
  for (const RuntimeNodeEntry& entry : graph.dataEntries)
    if (entry.stepRead.keptKernel) families[static_cast<size_t>(entry.entrySlot)] = preparedIndicator;
}

// Both ways are calls at the end: the one the node takes makes its own frame.
const Value* BlueprintRuntimeService::indicatorFromSources(RuntimeStep& step, const RuntimeGraphContext& graph,
                                                           const RuntimeNodeEntry& entry, const QString& phase,
                                                           std::optional<bool> eventIn) {
  return entry.stepRead.keptKernel ? keptKernelFromSources(step, graph, entry, phase, eventIn)
                                   : preparedIndicatorFromSources(step, graph, entry, phase, eventIn);
}

const Value* BlueprintRuntimeService::preparedIndicatorFromSources(RuntimeStep& step, const RuntimeGraphContext& graph,
                                                                   const RuntimeNodeEntry& entry, const QString& phase,
                                                                   std::optional<bool> eventIn) {
  using Reads = RuntimeNodeEntry::StepRead::Reads;
  const RuntimeNodeEntry::StepRead& read = entry.stepRead;
  RuntimeRunScratch& scratch = *step.scratch;
  const auto kept = static_cast<size_t>(read.entrySlot);
  // What evaluateFromSources would answer, through its checks in order: an
  // indicator's kept family is none yet or the indicator's (evaluateNode
  // asks the indicator first), and only the latter is evaluated here.
  if (read.reads == Reads::map || step.debugTrace || !step.isBacktest() || kept >= scratch.families.size())
    return nullptr;
  const std::uint8_t family = scratch.families[kept];
  if (family == unknown || (family == preparedIndicator && read.reads == Reads::formulaSlots)) return nullptr;
  if (family != preparedIndicator || !step.slotOutputs)
    return otherFromSources(step, graph, entry, phase, false, eventIn);
  std::vector<const Value*>& values = scratch.wireValues;
  const SourceOutputs sources = sourcesOf(step);
  if (!wiredValues(entry, sources, values.data(), scratch.ports[kept].wires.data())) return nullptr;
  return &indicatorInSlot(step, entry, values, sources, eventIn,
                          [&](const QStringList& held) { holdIndicatorToBar(step, *entry.node, graph, held); });
}

const Value* BlueprintRuntimeService::otherFromSources(RuntimeStep& step, const RuntimeGraphContext& graph,
                                                       const RuntimeNodeEntry& entry, const QString& phase,
                                                       bool eventActive, std::optional<bool> eventIn) {
  using Reads = RuntimeNodeEntry::StepRead::Reads;
  const RuntimeNodeEntry::StepRead& read = entry.stepRead;
  // A traced step shows the inputs, a series formula reads them, and the
  // first evaluation finds the node's evaluator through them.
  if (read.reads == Reads::map || step.debugTrace || !step.isBacktest()) return nullptr;
  RuntimeRunScratch& scratch = *step.scratch;
  const auto kept = static_cast<size_t>(read.entrySlot);
  // The scratch's tables by entry slot are all made for the plan at once
  // (usePrepared): one bound holds for each of them.
  if (kept >= scratch.families.size()) return nullptr;
  const std::uint8_t family = scratch.families[kept];
  if (!(viewFamilies(read.reads) >> family & 1u)) return nullptr;
  // Both sized for the plan's entries when the step took the plan
  // (usePrepared): no size is checked here.
  std::vector<const Value*>& values = scratch.wireValues;
  const SourceOutputs sources = sourcesOf(step);
  RuntimeRunScratch::NodeSeen& nodeSeen = scratch.ports[kept];
  PortSeen* const seen = nodeSeen.wires.data();
  // A wire whose source or port does not answer (a chart stand-in's empty
  // outputs) leaves a null value, which the view reads from the input map
  // if asked; a formula's variables and an indicator read the values
  // straight.
  const bool wired = wiredValues(entry, sources, values.data(), seen);
  const bool inSlot = step.slotOutputs != nullptr;
  // A prepared indicator comes here only from indicatorFromSources, in a
  // step that does not keep its outputs by slot.
  if (!wired) {
    if (read.reads == Reads::formulaSlots || family == preparedIndicator) return nullptr;
    answeredValues(entry, sources, values, seen);
  }
  // No map is handed to the evaluator: it reads the view.
  const auto evaluated = [&](std::uint8_t* known, Value&) {
    return evaluateNodeInLine(step, eventActive, kNoMap, *entry.node, *entry.schema, graph, known, &entry);
  };
  if (read.reads == Reads::formulaSlots) {
    const SlotVariables variables(entry, values, sources, step.state);
    step.formulaVariables = &variables;
    const auto done = qScopeGuard([&] { step.formulaVariables = nullptr; });
    return inSlot ? &buildInSlot(step, entry, read, read.producesIntent, &scratch.families[kept], evaluated)
                  : &evaluateAndStore(step, graph, entry, Value(), eventActive, phase);
  }
  const SourceInputs inputs(entry, values, sources, step.state, eventIn, &nodeSeen.key);
  step.nodeInputs = &inputs;
  const auto done = qScopeGuard([&] { step.nodeInputs = nullptr; });
  return inSlot ? &buildInSlot(step, entry, read, read.producesIntent, &scratch.families[kept], evaluated)
                : &evaluateAndStore(step, graph, entry, Value(), eventActive, phase);
}

Value BlueprintRuntimeService::evaluateNode(RuntimeStep& step, bool eventActive, const Value& inputs,
                                            const BlueprintNodeInstance& node, const BlueprintNodeSchema& schema,
                                            const RuntimeGraphContext& graph, std::uint8_t* family,
                                            const RuntimeNodeEntry* entry) {
  return evaluateNodeInLine(step, eventActive, inputs, node, schema, graph, family, entry);
}

inline Value BlueprintRuntimeService::evaluateNodeInLine(RuntimeStep& step, bool eventActive, const Value& inputs,
                                                         const BlueprintNodeInstance& node,
                                                         const BlueprintNodeSchema& schema,
                                                         const RuntimeGraphContext& graph, std::uint8_t* family,
                                                         const RuntimeNodeEntry* entry) {
  std::uint8_t none = unknown;
  std::uint8_t& known = family ? *family : none;
  // A prepared indicator is asked first; its output goes straight to the
  // caller, not through an optional: a map moved on is one more moved-from
  // holder to destroy, and the indicators are most of a plan's nodes.
  if (known == unknown || known == preparedIndicator) {
    BlueprintIndicatorNodeEvaluator* prepared = entry ? entry->indicator : nullptr;
    if (!entry)
      if (const auto it = graph.indicators.find(&node); it != graph.indicators.end()) prepared = it->second.get();
    if (prepared) {
      known = preparedIndicator;
      if (const QStringList& held = prepared->heldStateKeys(); !held.isEmpty())
        holdIndicatorToBar(step, node, graph, held);
      Value* kept = step.output ? &step.output->kept() : nullptr;
      return prepared->evaluate(inputs, step.state, kept, step.nodeInputs);
    }
  }
  // A kept market or chart evaluator computes every node of the ids it took
  // the first time (which evaluator takes a node depends on its id and
  // schema alone), and it always answers: its output goes straight to the
  // caller, without the id checks and the optional.
  if (known == market)
    return evaluateMarketDataNode(step, eventActive, inputs, node, step.nodeInputs,
                                  entry ? entry->marketEvaluator : -2);
  if (known == chart) return chartNodeOutputs(step, chart_, eventActive, inputs, node, entry);
  // So does a flow, logic, state or trading evaluator its entry found for
  // the node: the one the family would ask, which always answers.
  if (entry) {
    if (known == flow && entry->flowEvaluator)
      return entry->flowEvaluator(step, eventActive, inputs, node, step.nodeInputs);
    if (known == logic && entry->logicEvaluator)
      return evaluateLogicNodeWith(entry->logicEvaluator, inputs, node, step.state, !step.isBacktest(), formulas_,
                                   entry->formula, step.output, step.formulaVariables, step.nodeInputs);
    if (known == state && entry->stateEvaluator)
      return evaluateStateNodeWith(entry->stateEvaluator, inputs, node, step.state, eventActive,
                                   step.isBacktest() ? nullptr : &fileStore_, step.output);
    if (known == trading && entry->tradingEvaluator >= 0)
      return evaluateTradingNodeWith(entry->tradingEvaluator, step, catalog_, eventActive, inputs, node, schema,
                                     step.nodeInputs);
  }
  return evaluateNodeAsking(step, eventActive, inputs, node, schema, graph, known, entry);
}

// Out of line: the calls above, made for most nodes of every step, then
// save and restore only the few registers they need.
[[gnu::noinline]] Value BlueprintRuntimeService::evaluateNodeAsking(
    RuntimeStep& step, bool eventActive, const Value& inputs, const BlueprintNodeInstance& node,
    const BlueprintNodeSchema& schema, const RuntimeGraphContext& graph, std::uint8_t& known,
    const RuntimeNodeEntry* entry) {
  const QString& id = schema.id;
  // One of the other evaluators, `f`, or none when it does not compute the
  // node.
  const auto attempt = [&](std::uint8_t f) -> std::optional<Value> {
    switch (f) {
      case indicator:
        // Every indicator id has this prefix; the others skip the registry's hash.
        if (!id.startsWith(QLatin1String("indicator.")) || !BlueprintIndicatorRegistry::evaluatorFor(id))
          return std::nullopt;
        holdIndicatorToBar(step, node, graph, BlueprintIndicatorNodeEvaluator::heldStateKeys(id, node.id()));
        return *BlueprintIndicatorRegistry::evaluateNode(id, node.id(), node.params(), inputs, step.state);
      case chart:
        if (schema.category != BlueprintNodeCategory::chart && id != QStringLiteral("strategy.plot_trend_line"))
          return std::nullopt;
        return evaluateChartNode(step, eventActive, inputs, node, entry);
      case market:
        if (!id.startsWith(QStringLiteral("market."))) return std::nullopt;
        return evaluateMarketDataNode(step, eventActive, inputs, node, step.nodeInputs,
                                      entry ? entry->marketEvaluator : -2);
      case flow:
        return evaluateEventFlowNode(step, eventActive, inputs, node, step.nodeInputs);
      case logic: {
        const expression::PreparedFormula* formula = entry ? entry->formula : nullptr;
        if (!entry)
          if (const auto it = graph.formulas.find(&node); it != graph.formulas.end()) formula = &it->second;
        return evaluateLogicNode(inputs, node, step.state, !step.isBacktest(), formulas_, formula, step.output,
                                 step.formulaVariables, step.nodeInputs);
      }
      case state:
        return evaluateStateNode(inputs, node, step.state, eventActive, step.isBacktest() ? nullptr : &fileStore_,
                                 step.output);
      case trading:
        return evaluateTradingNode(step, catalog_, eventActive, inputs, node, schema, step.nodeInputs,
                                   entry ? entry->tradingEvaluator : -2);
      default:
        return std::nullopt;
    }
  };
  // The kept evaluator straight away; when it does not answer after all,
  // every one is asked again in order.
  if (known != unknown && known != rest) {
    if (auto out = attempt(known)) return *std::move(out);
    known = unknown;
  }
  if (known == unknown) {
    for (std::uint8_t f = indicator; f < rest; ++f)
      if (auto out = attempt(f)) {
        known = f;
        return *std::move(out);
      }
  }
  known = rest;
  // A known family's node that none of the above computes publishes
  // nothing: an empty map lets an event pass.
  if (isKnownFamily(id)) return Value::map();
  return Value::object({{QStringLiteral("_message"),
                         tr(QStringLiteral("blueprint_runtime_node_passthrough_not_implemented"))}});
}

Value BlueprintRuntimeService::evaluateChartNode(RuntimeStep& step, bool eventActive, const Value& inputs,
                                                 const BlueprintNodeInstance& node,
                                                 const RuntimeNodeEntry* entry) const {
  return chartNodeOutputs(step, chart_, eventActive, inputs, node, entry);
}

qint64 BlueprintRuntimeService::resolveIndicatorBar(const RuntimeStep& step, const BlueprintNodeInstance& node,
                                                    const RuntimeGraphContext& graph) const {
  for (const BlueprintConnection& wire : graph.incomingData(node.id())) {
    const BlueprintNodeSchema* source = graph.schema(wire.fromNodeId);
    if (!source || source->id != QStringLiteral("market.get_ohlcv")) continue;
    static const Key kTime{QStringLiteral("time")};
    const Value& times = step.outputOf(wire.fromNodeId).get(kTime);
    if (times.size() > 0) return toInt(times.at(times.size() - 1), 0);
  }
  const qint64 ms = intervalToMilliseconds(detail::runIntervalTimeframe(step.state));
  return step.nowMs / ms * ms;
}

void BlueprintRuntimeService::holdIndicatorToBar(RuntimeStep& step, const BlueprintNodeInstance& node,
                                                 const RuntimeGraphContext& graph, const QStringList& stateKeys) {
  if (stateKeys.isEmpty()) return;
  static const Key kBar{QStringLiteral("bar")};
  static const Key kKeys{QStringLiteral("keys")};
  const qint64 bar = resolveIndicatorBar(step, node, graph);
  std::optional<Key> formed;
  const auto known = graph.indicatorSnapshotKeys.find(&node);
  const Key& snapshotKey = known != graph.indicatorSnapshotKeys.end()
                               ? known->second
                               : formed.emplace(keys::indicatorBarSnapshot(node.id()));
  // A copy: the writes below may move the state's entries.
  const Value saved = step.state.value(snapshotKey);
  if (saved.isMap() && saved.get(kBar).isInt() && saved.get(kBar).toInt() == bar) {
    const Value& values = saved.get(kKeys);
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
  step.state.insert(snapshotKey, Value::object({{kBar, bar}, {kKeys, values}}));
}

}  // namespace kw::runtime
