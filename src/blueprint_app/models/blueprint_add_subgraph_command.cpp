#include "blueprint_app/models/blueprint_add_subgraph_command.h"

#include "foundation/scheduler.h"

#include <QSet>

namespace kw {

BlueprintAddSubgraphCommand::BlueprintAddSubgraphCommand(BlueprintNodeList nodes, BlueprintConnectionList connections,
                                                         QString label)
    : BlueprintGraphEditCommand(std::move(label)), nodes_(std::move(nodes)), connections_(std::move(connections)) {}

BlueprintDocumentPtr BlueprintAddSubgraphCommand::apply(const BlueprintDocumentPtr& document) const {
  if (nodes_.empty() && connections_.empty()) return document;

  BlueprintNodeList nodes = document->nodes();
  QSet<QString> nodeIds;
  for (const BlueprintNodePtr& node : nodes) nodeIds.insert(node->id());
  bool nodesAdded = false;
  for (const BlueprintNodePtr& node : nodes_) {
    if (nodeIds.contains(node->id())) continue;
    nodeIds.insert(node->id());
    nodes.push_back(node);
    nodesAdded = true;
  }

  // A connection whose nodes were skipped is still added when its id is new.
  BlueprintConnectionList connections = document->connections();
  QSet<QString> connectionIds;
  for (const BlueprintConnection& c : connections) connectionIds.insert(c.id);
  bool connectionsAdded = false;
  for (const BlueprintConnection& c : connections_) {
    if (connectionIds.contains(c.id)) continue;
    connectionIds.insert(c.id);
    connections.push_back(c);
    connectionsAdded = true;
  }

  if (!nodesAdded && !connectionsAdded) return document;
  return document->copyWith(
      {.updatedAtMs = clock().nowMs(), .nodes = std::move(nodes), .connections = std::move(connections)});
}

}  // namespace kw
