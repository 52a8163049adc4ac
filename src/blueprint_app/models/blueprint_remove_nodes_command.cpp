/*
 * Builds a document without a chosen set of nodes and, in the same edit, without the connections
 * touching them, so no connection is left pointing at a node just removed.
 */
#include "blueprint_app/models/blueprint_remove_nodes_command.h"

#include "foundation/scheduler.h"

namespace kw {

BlueprintRemoveNodesCommand::BlueprintRemoveNodesCommand(QSet<QString> nodeIds, QString label)
    : BlueprintGraphEditCommand(std::move(label)), nodeIds_(std::move(nodeIds)) {}

BlueprintDocumentPtr BlueprintRemoveNodesCommand::apply(const BlueprintDocumentPtr& document) const {
  if (nodeIds_.isEmpty()) return document;
  BlueprintNodeList nodes;
  for (const BlueprintNodePtr& node : document->nodes()) {
    if (!nodeIds_.contains(node->id())) nodes.push_back(node);
  }
  // Equal sizes mean that no id matched a node, so the same pointer goes back with its old update
  // time.
  if (nodes.size() == document->nodes().size()) return document;
  BlueprintConnectionList connections;
  for (const BlueprintConnection& c : document->connections()) {
    if (!nodeIds_.contains(c.fromNodeId) && !nodeIds_.contains(c.toNodeId)) connections.push_back(c);
  }
  return document->copyWith(
      {.updatedAtMs = clock().nowMs(), .nodes = std::move(nodes), .connections = std::move(connections)});
}

}  // namespace kw
