/*
 * Looks up nodes, schemas and wires by id, and prepares for a node the entry that lets a step fill
 * its inputs by position instead of by key. RuntimeNodeEntry::make() lays out an input template
 * and records which slot each wire or default belongs to; prepareFormulaSlots() then maps a
 * formula's names onto those slots, so it needs the finished template and the formula in place.
 * Slots are positions in the template, so its key order must not change afterwards. The remaining
 * functions give defaults for unwired ports, tell whether a node is fed by flow-driven sources,
 * and rank event schemas.
 */
#include "blueprint_core/services/runtime/runtime_graph_context.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_symbols.h"
#include "blueprint_core/services/runtime/runtime_values.h"

#include <algorithm>

namespace kw::runtime {

// Null for an unknown id. The pointer is borrowed from the graph's map and must not be kept beyond
// the node's life.
const BlueprintNodeInstance* RuntimeGraphContext::node(const QString& id) const {
  const auto it = nodesById.constFind(id);
  return it == nodesById.cend() ? nullptr : it->get();
}

const BlueprintNodeSchema* RuntimeGraphContext::schema(const QString& id) const {
  const auto it = schemasById.constFind(id);
  return it == schemasById.cend() ? nullptr : it->get();
}

const BlueprintConnectionList& RuntimeGraphContext::incomingData(const QString& id) const {
  // A shared empty list lets callers loop over an unknown node's wires without a check, and the
  // returned reference stays valid.
  static const BlueprintConnectionList none;
  const auto it = incomingDataByTarget.constFind(id);
  return it == incomingDataByTarget.cend() ? none : *it;
}

// The schema must not be null: its ports are read here without a check.
RuntimeNodeEntry RuntimeNodeEntry::make(QString id, BlueprintNodePtr node, BlueprintNodeSchemaPtr schema,
                                        BlueprintConnectionList incomingData) {
  RuntimeNodeEntry entry;
  entry.id = std::move(id);
  entry.node = std::move(node);
  entry.schema = std::move(schema);
  entry.incomingData = std::move(incomingData);
  const BlueprintConnectionList& wires = entry.incomingData;
  for (auto wire = wires.begin(); wire != wires.end(); ++wire) {
    const auto port = entry.schema->inputByKey(wire->toPortKey);
    // True for the earliest wire into a port. Wires into a, b, a give true, true, false, so
    // connectedPorts lists a and b once each.
    const bool first = std::none_of(wires.begin(), wire, [&](const BlueprintConnection& earlier) {
      return earlier.toPortKey == wire->toPortKey;
    });
    entry.wireInputs.push_back(
        {QStringHasher{}(wire->fromNodeId), QStringHasher{}(wire->fromPortKey), port && port->multi, first});
    if (first) entry.connectedPorts.emplace_back(wire->toPortKey);
  }
  // A port of several values has no single slot per wire, so such an entry is returned without a
  // template or slots.
  if (std::any_of(entry.wireInputs.begin(), entry.wireInputs.end(), [](const WireInput& w) { return w.multi; }))
    return entry;
  // The same steps as input collection when every source answers.
  ValueMap inputs;
  for (const BlueprintConnection& wire : wires) {
    // Wires into one port share its slot: a, b, a records 0, 1, 0. The position is taken while the
    // map is still filling, which relies on later insertions leaving earlier keys in place.
    const auto at = inputs.insert_or_assign(wire.toPortKey, Value()).first;
    entry.wireSlots.push_back(at - inputs.begin());
  }
  for (const auto& port : entry.schema->inputs) {
    auto [at, added] = inputs.try_emplace(port->key);
    // The key is already there because a wire feeds the port, so it gets no default.
    if (!added) continue;
    at.value() = unwiredInputValue(port->valueType);
    entry.unwiredSlots.push_back(at - inputs.begin());
    // The symbol stored here is a stand-by; the real default depends on the state (see
    // unwiredSymbolValue), so the slot is noted for each step.
    if (port->valueType == BlueprintValueType::symbol) entry.symbolDefaults.push_back(at - inputs.begin());
    // Defaults other than null and plain scalars, such as the short series, are noted with their
    // type as values to be made per step.
    const Value::Kind kind = at->second.kind();
    if (kind != Value::Kind::null && kind != Value::Kind::boolean && kind != Value::Kind::integer &&
        kind != Value::Kind::real && kind != Value::Kind::string)
      entry.freshDefaults.emplace_back(at - inputs.begin(), port->valueType);
  }
  if (!wires.empty()) {
    const auto at = inputs.insert_or_assign(QStringLiteral("__connectedPorts"), Value()).first;
    entry.connectedSlot = at - inputs.begin();
  }
  // The reverse of wireSlots, sized once all keys are in; -1 marks a slot with no wire. For wires
  // a, b, a, slot 0 ends up with wire 2, so the last wire into a port wins.
  entry.templateWires.assign(inputs.size(), -1);
  for (size_t w = 0; w < entry.wireSlots.size(); ++w)
    entry.templateWires[static_cast<size_t>(entry.wireSlots[w])] = static_cast<int>(w);
  entry.inputsTemplate = std::move(inputs);
  return entry;
}

bool RuntimeNodeEntry::madePerStep(qsizetype slot) const {
  return slot == connectedSlot ||
         std::any_of(freshDefaults.begin(), freshDefaults.end(),
                     [&](const auto& fresh) { return fresh.first == slot; }) ||
         std::find(symbolDefaults.begin(), symbolDefaults.end(), slot) != symbolDefaults.end();
}

// Can be called again, as it starts by clearing its results. formulaSlots may be left half filled,
// so it is to be used only when formulaReadsSlots is true.
void RuntimeNodeEntry::prepareFormulaSlots() {
  formulaSlots.clear();
  formulaReadsSlots = false;
  if (!formula || !inputsTemplate) return;
  const ValueMap& templ = *inputsTemplate;
  const BlueprintExpressionProgram& program = *formula->program;
  for (size_t name = 0; name < program.names().size(); ++name) {
    // One element per name, added even when nothing matches, so that a name's number in the
    // program is also its index here.
    FormulaSlot& at = formulaSlots.emplace_back();
    qsizetype slot = -1;
    // Aliases are tried in order and the first one in the template wins; the name itself is the
    // last resort.
    for (const Key& key : formula->aliasedKeys[name]) {
      if (const auto it = templ.find(key.text(), key.hash()); it != templ.end()) {
        slot = it - templ.begin();
        break;
      }
    }
    if (slot < 0)
      if (const auto it = templ.find(program.names()[name], program.nameHash(static_cast<int>(name)));
          it != templ.end())
        slot = it - templ.begin();
    if (slot < 0) continue;
    // The template does not hold this slot's final value, so a single such name rules out slot
    // reading for the whole formula.
    if (madePerStep(slot)) return;
    // A wired name keeps its wire's index; an unwired one keeps the template slot holding its
    // constant default.
    at.wire = templateWires[static_cast<size_t>(slot)];
    if (at.wire < 0) at.slot = slot;
  }
  formulaReadsSlots = true;
}

// One matching direct source is enough; sources further upstream are not followed, and a wire from
// an unknown node does not count.
bool fedAfterEventFlow(const RuntimeGraphContext& graph, const BlueprintConnectionList& incoming) {
  return std::any_of(incoming.begin(), incoming.end(), [&](const BlueprintConnection& wire) {
    const BlueprintNodeSchema* source = graph.schema(wire.fromNodeId);
    if (!source) return false;
    const bool flowNode = std::any_of(source->inputs.begin(), source->inputs.end(),
                                      [](const auto& port) { return port->flowKind != BlueprintFlowKind::data; });
    return source->category == BlueprintNodeCategory::order || source->category == BlueprintNodeCategory::function ||
           source->isRiskNode || source->isEventSource || flowNode;
  });
}

Value unwiredInputValue(BlueprintValueType type) {
  using enum BlueprintValueType;
  switch (type) {
    case number:
    case integer:
    case doubleType:
    case timestamp:
    case price:
      // Real-valued types such as price also get an integer zero, a scalar kind that make() can
      // leave in the template.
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

Value unwiredSymbolValue(const Value& state) {
  const QString symbol = normalizeSymbol(valueText(state.value(keys::contextSymbol)));
  // A state without a usable symbol falls back to the fixed default.
  return symbol.isEmpty() ? unwiredInputValue(BlueprintValueType::symbol) : Value(symbol);
}

const RuntimeNodeEntry* RuntimeGraphContext::entry(const QString& id) const {
  const auto it = entryIndexById.constFind(id);
  // Points into dataEntries, so it must not be kept across a change to that container.
  return it == entryIndexById.cend() ? nullptr : &dataEntries[static_cast<size_t>(*it)];
}

int eventSourcePriority(const QString& schemaId) {
  static const QHash<QString, int> priorities{
      {QStringLiteral("event.on_start"), 0},           {QStringLiteral("event.on_bar_open"), 1},
      {QStringLiteral("event.on_bar"), 2},             {QStringLiteral("event.on_bar_close"), 3},
      {QStringLiteral("event.on_tick"), 4},            {QStringLiteral("event.on_timer"), 5},
      {QStringLiteral("event.on_order_update"), 6},    {QStringLiteral("event.on_trade_transaction"), 6},
      {QStringLiteral("event.on_position_update"), 6}, {QStringLiteral("event.on_stop"), 7},
  };
  // Unlisted ids rank 8, after on_stop at 7. The three update and transaction events tie at 6, so
  // this number alone does not order them.
  return priorities.value(schemaId, 8);
}

}  // namespace kw::runtime
