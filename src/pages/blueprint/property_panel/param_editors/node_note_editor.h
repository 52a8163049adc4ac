#pragma once

#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"
#include "pages/blueprint/property_panel/property_panel_block.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kw {

class DelayedTextSubmit;
class InputFocusNode;
class InputTextController;
class InputWidget;

// A node's note field. It submits 400 ms after the last key, on Enter, on
// focus loss and when it goes away, always to the node it was shown for.
class NodeNoteEditor : public PropertyPanelBlock {
  Q_OBJECT
 public:
  explicit NodeNoteEditor(QWidget* parent = nullptr);
  ~NodeNoteEditor() override;

  // The node and note as the document now holds them; `onChanged` stores a
  // note of that node.
  void showNode(const QString& nodeId, const QString& note, KitAction<QString> onChanged);

  const QString& nodeId() const { return nodeId_; }
  InputWidget* field() const { return field_; }
  InputTextController& controller() const { return *controller_; }
  InputFocusNode& focusNode() const { return *focus_; }
  bool hasPendingSubmit() const;

 private:
  void runDeferredWrites();

  QString nodeId_;
  std::unique_ptr<InputTextController> controller_;
  std::unique_ptr<InputFocusNode> focus_;
  std::unique_ptr<DelayedTextSubmit> submit_;
  InputWidget* field_ = nullptr;
  std::function<void(const QString&)> previousAction_;  // the shown node's
  // Notes typed for a node the editor has left, written right after the
  // current frame (or when the editor goes away first).
  std::vector<std::function<void()>> deferredWrites_;
};

}  // namespace kw
