#include "kit/widgets/fields/input_plain_text_edit.h"

#include "kit/widgets/fields/input_edit_menu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace kw::detail {

InputPlainTextEdit::InputPlainTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  setCursorWidth(0);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  document()->setDocumentMargin(0);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { caret_.restart(); });
  // The lines wrap at the width, so the text never scrolls sideways. A
  // wrapped line's trailing space may reach past the edge, and keeping the
  // caret in view there (or at a width not laid out yet) would shift every
  // line and cut off their first letters.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value != 0) horizontalScrollBar()->setValue(0);
  });
}

void InputPlainTextEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && submitOnEnter && !(event->modifiers() & Qt::ShiftModifier)) {
    event->accept();
    if (onSubmit) onSubmit();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void InputPlainTextEdit::contextMenuEvent(QContextMenuEvent* event) { requestInputMenu(openEditMenu, event); }

void InputPlainTextEdit::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  QPainter painter(viewport());
  caret_.paint(painter, caretBar());
}

QRectF InputPlainTextEdit::caretBar() const {
  const QRect around = cursorRect();
  return InputCaret::bar(around.left(), around.top(), around.height());
}


}  // namespace kw::detail
