#pragma once

#include "kit/widgets/fields/input_caret.h"

#include <QLineEdit>

#include <functional>

namespace kw::detail {

// The one-line editor inside InputWidget. While obscured its text shows as
// "•", and none of it leaves the field: copy and cut do nothing (keys and
// menu alike), it cannot be dragged out, and neither accessibility nor the
// input method is told the characters. With selection blocked (a read-only
// hidden field) nothing can be selected.
class InputLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit InputLineEdit(QWidget* parent = nullptr);

  void setObscured(bool obscured);
  bool isObscured() const { return obscured_; }
  void setSelectionBlocked(bool blocked);
  bool isSelectionBlocked() const { return selectionBlocked_; }

  // Opens the field's edit menu at a global position on a context-menu request.
  std::function<void(QPoint)> openEditMenu;
  // True while the focus leaves only for a moment (the edit menu opening):
  // the selection stays, as it does for a popup.
  std::function<bool()> keepsSelectionOnFocusOut;

  const InputCaret& caret() const { return caret_; }
  // Where the field's caret is drawn.
  QRectF caretBar() const;
  // Focus to the next (or previous) control in the focus chain.
  void moveFocus(bool next) { focusNextPrevChild(next); }

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  // Shadows QLineEdit's: the input method asks through this one too.
  Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool refusesCopy(const QKeyEvent* event) const;
  QVariant hidden(Qt::InputMethodQuery query, QVariant answer) const;

  InputCaret caret_{this, this};
  bool obscured_ = false;
  bool selectionBlocked_ = false;
};

}  // namespace kw::detail
