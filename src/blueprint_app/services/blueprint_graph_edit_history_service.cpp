#include "blueprint_app/services/blueprint_graph_edit_history_service.h"

namespace kw {

void BlueprintGraphEditHistoryService::record(BlueprintDocumentPtr before, BlueprintDocumentPtr after) {
  undoStack_.push_back({std::move(before), std::move(after)});
  if (undoStack_.size() > static_cast<size_t>(kLimit)) undoStack_.pop_front();
  redoStack_.clear();
  syncDepth();
}

BlueprintDocumentPtr BlueprintGraphEditHistoryService::undo() {
  if (undoStack_.empty()) return nullptr;
  BlueprintGraphHistoryEntry entry = std::move(undoStack_.back());
  undoStack_.pop_back();
  BlueprintDocumentPtr before = entry.before;
  redoStack_.push_back(std::move(entry));
  syncDepth();
  return before;
}

BlueprintDocumentPtr BlueprintGraphEditHistoryService::redo() {
  if (redoStack_.empty()) return nullptr;
  BlueprintGraphHistoryEntry entry = std::move(redoStack_.back());
  redoStack_.pop_back();
  BlueprintDocumentPtr after = entry.after;
  // Every redo entry came off the undo stack, so this never passes the limit.
  undoStack_.push_back(std::move(entry));
  syncDepth();
  return after;
}

void BlueprintGraphEditHistoryService::clear() {
  undoStack_.clear();
  redoStack_.clear();
  syncDepth();
}

void BlueprintGraphEditHistoryService::syncDepth() {
  undoDepth_.set(static_cast<int>(undoStack_.size()));
  redoDepth_.set(static_cast<int>(redoStack_.size()));
}

}  // namespace kw
