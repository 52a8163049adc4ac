#include "blueprint_core/models/blueprint_runtime_connection_plan.h"

namespace kw {

BlueprintConnection BlueprintRuntimeConnectionPlan::toConnection() const {
  return BlueprintConnection{id, fromNodeId, fromPortKey, toNodeId, toPortKey, flowKind};
}

// The same six fields and JSON form as a document connection.
Value BlueprintRuntimeConnectionPlan::toJson() const { return toConnection().toJson(); }

BlueprintRuntimeConnectionPlan BlueprintRuntimeConnectionPlan::fromJson(const Value& object) {
  const BlueprintConnection c = BlueprintConnection::fromJson(object);
  return BlueprintRuntimeConnectionPlan{c.id, c.fromNodeId, c.fromPortKey, c.toNodeId, c.toPortKey, c.flowKind};
}

}  // namespace kw
