#pragma once

// Node and connection lists in their JSON form, shared by documents and
// graph objects.

#include "blueprint_core/models/blueprint_connection.h"
#include "blueprint_core/models/blueprint_node_instance.h"
#include "foundation/value.h"

namespace kw::bpjson {

Value nodesToJson(const BlueprintNodeList& nodes);
Value connectionsToJson(const BlueprintConnectionList& connections);

// The object entries of object["nodes"] / object["connections"]; other
// entries are skipped. A present non-list throws, as does a bad node.
BlueprintNodeList readNodes(const Value& object, const char* where);
BlueprintConnectionList readConnections(const Value& object, const char* where);

}  // namespace kw::bpjson
