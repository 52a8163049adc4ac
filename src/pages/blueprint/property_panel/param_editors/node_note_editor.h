#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QString>

namespace kw {

// A node's note field. It submits 400 ms after the last key, on Enter, on
// focus loss and when it goes away, always to the node it was shown for.
class NodeNoteEditor : public KitWidget {
  Q_OBJECT
 public:
  explicit NodeNoteEditor(QWidget* parent = nullptr);
  ~NodeNoteEditor() override;

  // The node and note as the document now holds them; `onChanged` stores a
  // note of that node.
  void showNode(const QString& nodeId, const QString& note, KitAction<QString> onChanged);
};

}  // namespace kw
