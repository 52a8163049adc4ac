/*
 * Replaces the parameters of the nodes with a given id on a copy of the node list, and returns the
 * same document when no node has that id.
 */
#include "blueprint_app/models/blueprint_set_node_params_command.h"

#include "foundation/scheduler.h"

namespace kw {

// Parameters that are not a map are stored as an empty map, so applying the command then clears
// the node's parameters.
BlueprintSetNodeParamsCommand::BlueprintSetNodeParamsCommand(QString nodeId, const Value& params, QString label)
    : BlueprintGraphEditCommand(std::move(label)),
      nodeId_(std::move(nodeId)),
      params_(params.isMap() ? params.deepCopy() : Value::map()) {}

BlueprintDocumentPtr BlueprintSetNodeParamsCommand::apply(const BlueprintDocumentPtr& document) const {
  bool changed = false;
  BlueprintNodeList nodes = document->nodes();
  for (BlueprintNodePtr& node : nodes) {
    if (node->id() != nodeId_) continue;
    node = node->copyWith({.params = params_});  // copyWith copies the map per node
    changed = true;
  }
  if (!changed) return document;
  return document->copyWith({.updatedAtMs = clock().nowMs(), .nodes = std::move(nodes)});
}

}  // namespace kw
