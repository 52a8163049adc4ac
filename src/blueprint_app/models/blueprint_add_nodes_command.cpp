#include "blueprint_app/models/blueprint_add_nodes_command.h"

#include "foundation/scheduler.h"

namespace kw {

BlueprintAddNodesCommand::BlueprintAddNodesCommand(BlueprintNodeList nodes, QString label)
    : BlueprintGraphEditCommand(std::move(label)), nodes_(std::move(nodes)) {}

BlueprintDocumentPtr BlueprintAddNodesCommand::apply(const BlueprintDocumentPtr& document) const {
  if (nodes_.empty()) return document;
  BlueprintNodeList next = document->nodes();
  next.insert(next.end(), nodes_.begin(), nodes_.end());
  return document->copyWith({.updatedAtMs = clock().nowMs(), .nodes = std::move(next)});
}

}  // namespace kw
