#include "blueprint_app/models/blueprint_move_nodes_command.h"

#include "foundation/scheduler.h"

namespace kw {

BlueprintMoveNodesCommand::BlueprintMoveNodesCommand(QSet<QString> nodeIds, QPointF delta, QString label)
    : BlueprintGraphEditCommand(std::move(label)), nodeIds_(std::move(nodeIds)), delta_(delta) {}

BlueprintDocumentPtr BlueprintMoveNodesCommand::apply(const BlueprintDocumentPtr& document) const {
  // Exact comparison: QPointF's own == is fuzzy.
  if (nodeIds_.isEmpty() || (delta_.x() == 0.0 && delta_.y() == 0.0)) return document;
  bool moved = false;
  BlueprintNodeList nodes = document->nodes();
  for (BlueprintNodePtr& node : nodes) {
    if (!nodeIds_.contains(node->id())) continue;
    node = node->copyWith({.position = node->position() + delta_});
    moved = true;
  }
  if (!moved) return document;
  return document->copyWith({.updatedAtMs = clock().nowMs(), .nodes = std::move(nodes)});
}

}  // namespace kw
