#pragma once

#include "blueprint_app/models/blueprint_graph_history_entry.h"
#include "foundation/observable.h"

#include <deque>

namespace kw {

// Undo and redo stacks of whole documents, newest last. The undo stack keeps
// at most 200 entries; a new record empties the redo stack.
class BlueprintGraphEditHistoryService {
 public:
  static constexpr int kLimit = 200;

  void record(BlueprintDocumentPtr before, BlueprintDocumentPtr after);
  // The newest edit's `before`, or null when there is nothing to undo.
  BlueprintDocumentPtr undo();
  // The newest undone edit's `after`, or null when there is nothing to redo.
  BlueprintDocumentPtr redo();
  void clear();

  ObservableValue<int>& undoDepth() { return undoDepth_; }
  ObservableValue<int>& redoDepth() { return redoDepth_; }

 private:
  void syncDepth();

  std::deque<BlueprintGraphHistoryEntry> undoStack_;
  std::deque<BlueprintGraphHistoryEntry> redoStack_;
  ObservableValue<int> undoDepth_{0};
  ObservableValue<int> redoDepth_{0};
};

}  // namespace kw
