/*
 * Adapts QLineEdit for a field that can hide its text and draws its own caret. Obscuring acts in
 * several places: the echo mode masks the painted text, the key handling drops copy and cut, and
 * hidden() blanks what the input method asks for. Blocked selection is a separate flag, kept by
 * the mouse handlers and by a selectionChanged handler that undoes selections made any other way.
 */
#include "kit/widgets/fields/input_line_edit.h"

#include "kit/widgets/fields/input_edit_menu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>

namespace kw::detail {
namespace {

// Hidden characters as "•" with no flash of the last one typed, and Qt's
// own caret zero wide (InputCaret draws the field's).
class InputEditorStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
    if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_TextCursorWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// One style serves every editor, since setStyle() takes no ownership. The application owns it, and
// the QPointer turns null once it is destroyed, so a stale pointer is not returned.
QStyle* editorStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new InputEditorStyle;
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

}  // namespace

InputLineEdit::InputLineEdit(QWidget* parent) : QLineEdit(parent) {
  setStyle(editorStyle());
  setFrame(false);
  setDragEnabled(false);
  // QLineEdit's default limit of 32767 characters would cut longer text.
  setMaxLength(std::numeric_limits<int>::max());  // the controller's text is the whole truth
  setContextMenuPolicy(Qt::DefaultContextMenu);
  connect(this, &QLineEdit::selectionChanged, this, [this] {
    // deselect() emits selectionChanged again; hasSelectedText() is false by then, which ends the
    // recursion.
    if (selectionBlocked_ && hasSelectedText()) deselect();
  });
  connect(this, &QLineEdit::cursorPositionChanged, this, [this] { caret_.restart(); });
}

void InputLineEdit::setObscured(bool obscured) {
  obscured_ = obscured;
  setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
  setDragEnabled(false);
}

void InputLineEdit::setSelectionBlocked(bool blocked) {
  selectionBlocked_ = blocked;
  // Clears a selection made before the block; the selectionChanged handler covers later ones.
  if (blocked) deselect();
}

bool InputLineEdit::refusesCopy(const QKeyEvent* event) const {
  return obscured_ && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut));
}

QVariant InputLineEdit::hidden(Qt::InputMethodQuery query, QVariant answer) const {
  if (!obscured_) return answer;
  switch (query) {
    // These queries would carry the characters themselves; others, such as the cursor rectangle,
    // keep their real answers so the input method can still place itself.
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
      return QString();
    default:
      return answer;
  }
}

QVariant InputLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  return hidden(query, QLineEdit::inputMethodQuery(query));
}

QVariant InputLineEdit::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const {
  return hidden(query, QLineEdit::inputMethodQuery(query, std::move(argument)));
}

bool InputLineEdit::event(QEvent* event) {
  // Left unaccepted, the same keys could trigger a copy or cut shortcut elsewhere in the window
  // instead of reaching keyPressEvent().
  if (event->type() == QEvent::ShortcutOverride && refusesCopy(static_cast<QKeyEvent*>(event))) {
    event->accept();  // the key comes here as a press, and is dropped there
    return true;
  }
  return QLineEdit::event(event);
}

void InputLineEdit::keyPressEvent(QKeyEvent* event) {
  if (refusesCopy(event)) return event->accept();
  QLineEdit::keyPressEvent(event);
}

void InputLineEdit::contextMenuEvent(QContextMenuEvent* event) { requestInputMenu(openEditMenu, event); }

void InputLineEdit::focusOutEvent(QFocusEvent* event) {
  if (!keepsSelectionOnFocusOut || !keepsSelectionOnFocusOut()) return QLineEdit::focusOutEvent(event);
  // QLineEdit deselects on focus out unless the reason is a popup or a window change, so it gets
  // an event with the popup reason instead.
  QFocusEvent brief(QEvent::FocusOut, Qt::PopupFocusReason);
  QLineEdit::focusOutEvent(&brief);
}

void InputLineEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  // Painted after the base class, so the bar lies over the text.
  QPainter painter(this);
  caret_.paint(painter, caretBar());
}

// Qt's cursor rectangle reaches 5 pixels left of the caret and one below
// the line.
QRectF InputLineEdit::caretBar() const {
  const QRect around = cursorRect();
  // A cursor rectangle with left 15, top 4 and height 17 gives x 20 and line height 16, so the bar
  // starts at (19, 6).
  return InputCaret::bar(around.left() + 5, around.top(), around.height() - 1);
}

// A read-only hidden field only takes the focus from the pointer.
void InputLineEdit::mousePressEvent(QMouseEvent* event) {
  if (!selectionBlocked_) return QLineEdit::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  event->accept();
}

void InputLineEdit::mouseMoveEvent(QMouseEvent* event) {
  if (!selectionBlocked_) return QLineEdit::mouseMoveEvent(event);
  // Passed on, a move with the button held would extend a selection.
  event->accept();
}

void InputLineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!selectionBlocked_) return QLineEdit::mouseDoubleClickEvent(event);
  event->accept();
}

}  // namespace kw::detail
