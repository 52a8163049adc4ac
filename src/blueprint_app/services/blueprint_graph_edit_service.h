#pragma once

#include "blueprint_app/models/blueprint_graph_edit_command.h"
#include "blueprint_app/services/blueprint_graph_edit_history_service.h"

#include <functional>

namespace kw {

// Applies edit commands and keeps their history. It holds no current
// document: the caller does, and clears the history before switching to
// another blueprint.
class BlueprintGraphEditService {
 public:
  // What the caller makes of a command's result before holding it (its
  // derived data settled); the history keeps that, so redo gives back the
  // document the edit left.
  using Settle = std::function<BlueprintDocumentPtr(const BlueprintDocumentPtr&)>;

  // Applies the command and settles a changed result; that is recorded and
  // returned, an unchanged one (the very same object) records nothing.
  BlueprintDocumentPtr execute(const BlueprintGraphEditCommand& command, const BlueprintDocumentPtr& document,
                               const Settle& settle = {});
  BlueprintDocumentPtr undo() { return history_.undo(); }
  BlueprintDocumentPtr redo() { return history_.redo(); }
  void clearHistory() { history_.clear(); }

  BlueprintGraphEditHistoryService& history() { return history_; }

 private:
  BlueprintGraphEditHistoryService history_;
};

}  // namespace kw
