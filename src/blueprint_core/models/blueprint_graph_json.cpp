/*
 * Turns node and connection lists into JSON arrays and back, in list order. Writing asks each
 * element for its own JSON; reading goes through readList, so an absent or null member gives an
 * empty list.
 */
#include "blueprint_core/models/blueprint_graph_json.h"

#include "blueprint_core/models/blueprint_json_fields.h"

namespace kw::bpjson {

Value nodesToJson(const BlueprintNodeList& nodes) {
  ValueList out;
  out.reserve(nodes.size());
  // The pointer is used unchecked, so the list must not hold a null node.
  for (const BlueprintNodePtr& node : nodes) out.push_back(node->toJson());
  return Value(std::move(out));
}

Value connectionsToJson(const BlueprintConnectionList& connections) {
  ValueList out;
  out.reserve(connections.size());
  for (const BlueprintConnection& connection : connections) out.push_back(connection.toJson());
  return Value(std::move(out));
}

BlueprintNodeList readNodes(const Value& object, const char* where) {
  BlueprintNodeList out;
  if (const ValueList* list = readList(object, QStringLiteral("nodes"), where)) {
    out.reserve(list->size());
    for (const Value& entry : *list) {
      // Skipped entries leave no gap, so the result may be shorter than the JSON list.
      if (entry.isMap()) out.push_back(BlueprintNodeInstance::fromJson(entry));
    }
  }
  return out;
}

BlueprintConnectionList readConnections(const Value& object, const char* where) {
  BlueprintConnectionList out;
  if (const ValueList* list = readList(object, QStringLiteral("connections"), where)) {
    out.reserve(list->size());
    for (const Value& entry : *list) {
      // The ends of a connection are not compared with the nodes here.
      if (entry.isMap()) out.push_back(BlueprintConnection::fromJson(entry));
    }
  }
  return out;
}

}  // namespace kw::bpjson
