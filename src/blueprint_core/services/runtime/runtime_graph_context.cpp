#include "blueprint_core/services/runtime/runtime_graph_context.h"

#include <algorithm>

namespace kw::runtime {

const BlueprintNodeInstance* RuntimeGraphContext::node(const QString& id) const {
  const auto it = nodesById.constFind(id);
  return it == nodesById.cend() ? nullptr : it->get();
}

const BlueprintNodeSchema* RuntimeGraphContext::schema(const QString& id) const {
  const auto it = schemasById.constFind(id);
  return it == schemasById.cend() ? nullptr : it->get();
}

const BlueprintConnectionList& RuntimeGraphContext::incomingData(const QString& id) const {
  static const BlueprintConnectionList none;
  const auto it = incomingDataByTarget.constFind(id);
  return it == incomingDataByTarget.cend() ? none : *it;
}

RuntimeNodeEntry RuntimeNodeEntry::make(QString id, BlueprintNodePtr node, BlueprintNodeSchemaPtr schema,
                                        BlueprintConnectionList incomingData) {
  RuntimeNodeEntry entry{std::move(id), std::move(node), std::move(schema), std::move(incomingData), {}};
  const BlueprintConnectionList& wires = entry.incomingData;
  for (auto wire = wires.begin(); wire != wires.end(); ++wire) {
    const auto port = entry.schema->inputByKey(wire->toPortKey);
    const bool first = std::none_of(wires.begin(), wire, [&](const BlueprintConnection& earlier) {
      return earlier.toPortKey == wire->toPortKey;
    });
    entry.wireInputs.push_back(
        {QStringHasher{}(wire->fromNodeId), QStringHasher{}(wire->fromPortKey), port && port->multi, first});
  }
  return entry;
}

const RuntimeNodeEntry* RuntimeGraphContext::entry(const QString& id) const {
  const auto it = entryIndexById.constFind(id);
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
  return priorities.value(schemaId, 8);
}

}  // namespace kw::runtime
