#pragma once

#include "kit/widgets/fields/input_caret.h"

#include <QPlainTextEdit>

#include <functional>

namespace kw::detail {

// The multi-line editor inside InputWidget: no frame, no scroll bars, Tab
// moves the focus on. With submitOnEnter a plain Enter submits instead of
// breaking the line (Shift+Enter still breaks it).
class InputPlainTextEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit InputPlainTextEdit(QWidget* parent = nullptr);

  bool submitOnEnter = false;
  std::function<void()> onSubmit;
  // Opens the field's edit menu at a global position on a context-menu request.
  std::function<void(QPoint)> openEditMenu;

  const InputCaret& caret() const { return caret_; }
  // Where the field's caret is drawn, in the viewport.
  QRectF caretBar() const;
  void moveFocus(bool next) { focusNextPrevChild(next); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  InputCaret caret_{this, viewport()};
};

}  // namespace kw::detail
