#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"
#include "blueprint_app/services/blueprint_graph_edit_history_service.h"

namespace kw {

// Applies edit commands and keeps their history. It holds no current
// document: the caller does, and clears the history before switching to
// another blueprint.
class BlueprintGraphEditService {
 public:
  // Applies the command; a changed result is recorded and returned, an
  // unchanged one (the very same object) records nothing.
  BlueprintDocumentPtr execute(const BlueprintGraphEditCommand& command, const BlueprintDocumentPtr& document);
  BlueprintDocumentPtr undo() { return history_.undo(); }
  BlueprintDocumentPtr redo() { return history_.redo(); }
  void clearHistory() { history_.clear(); }

  BlueprintGraphEditHistoryService& history() { return history_; }

 private:
  BlueprintGraphEditHistoryService history_;
};

}  // namespace kw
