/*
 * Puts a note on the nodes with a given id, working on a copy of the node list and returning the
 * same document if nothing changed.
 */
#include "blueprint_app/models/blueprint_set_node_note_command.h"

#include "foundation/scheduler.h"

namespace kw {

BlueprintSetNodeNoteCommand::BlueprintSetNodeNoteCommand(QString nodeId, QString note, QString label)
    : BlueprintGraphEditCommand(std::move(label)), nodeId_(std::move(nodeId)), note_(std::move(note)) {}

BlueprintDocumentPtr BlueprintSetNodeNoteCommand::apply(const BlueprintDocumentPtr& document) const {
  bool changed = false;
  BlueprintNodeList nodes = document->nodes();
  for (BlueprintNodePtr& node : nodes) {
    if (node->id() != nodeId_ || node->note() == note_) continue;
    // Only this list's pointer is replaced; the old node object stays as it was for the document
    // that still holds it.
    node = node->copyWith({.note = note_});
    changed = true;
  }
  if (!changed) return document;
  return document->copyWith({.updatedAtMs = clock().nowMs(), .nodes = std::move(nodes)});
}

}  // namespace kw
