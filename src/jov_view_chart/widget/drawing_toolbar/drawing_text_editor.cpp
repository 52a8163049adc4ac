/*
 * Feeds keys, pastes and input method commits into one text drawing while it is edited. Each of
 * these paths ends in setText, which copies text_ to the drawing, notifies the controller and then
 * tells the input method. startEditing fills the shared edit state and abandon clears it, so
 * drawings_ and editing_ are set and emptied together. The posted and periodic callbacks carry a
 * guard from lifetime_, which ends them once the editor is gone.
 */
#include "jov_view_chart/widget/drawing_toolbar/drawing_text_editor.h"

#include "jov_view_chart/core/drawing/drawing_controller.h"
#include "jov_view_chart/renderer/chart_text_painter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace kw {

namespace {

// Control and Meta combinations stay free for shortcuts. Surrogates pass because isPrint judges
// one QChar, and a character such as an emoji arrives as two halves.
bool printable(const QKeyEvent& key) {
  if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString typed = key.text();
  if (typed.isEmpty()) return false;
  return std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); });
}

// Keys that are taken but do nothing. Left untaken, they would travel on to the parent widget and
// act there during an edit.
bool inertKey(int key) {
  switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

// Typed or pasted text as the drawing keeps it: "\n" line breaks, at most
// `room` characters, never half a surrogate pair.
QString fitted(const QString& typed, qsizetype room) {
  QString piece = typed;
  // Pairs go first: the other order would turn one "\r\n" into two line breaks.
  piece.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  piece.replace(u'\r', u'\n');
  // A drawing may open with a text already beyond the limit, which makes the room negative;
  // nothing is added then.
  piece.truncate(std::max<qsizetype>(0, room));
  // The cut may fall between the two halves of a pair, so the result can be one shorter than the
  // room.
  if (!piece.isEmpty() && piece.back().isHighSurrogate()) piece.chop(1);
  return piece;
}

}  // namespace

DrawingTextEditor::DrawingTextEditor(QWidget* chart) : QWidget(chart) {
  setObjectName(QStringLiteral("drawingTextEditor"));
  setFocusPolicy(Qt::StrongFocus);
  // Pointer presses go to the chart under it, which takes the focus.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(0, 0, 1, 1);
  hide();
}

DrawingTextEditor::~DrawingTextEditor() {
  caretTimer_.cancel();
  lifetime_.release();
  // The chart goes away: the drawing stays as typed, without a caret. Its
  // controller may be gone already, so no one is told.
  if (editing_) {
    editing_->isEditing = false;
    editing_->caretVisible = false;
  }
}

void DrawingTextEditor::startEditing(DrawingController& drawings, const DrawingObject::Ptr& drawing) {
  // A null drawing casts to null as well, and a running edit is left as it is.
  auto text = std::dynamic_pointer_cast<EditableTextObject>(drawing);
  if (!text || !text->editsInPlace()) return;
  // Starting again on the drawing already being edited keeps the typed text and only takes the
  // focus back.
  if (editing_ != text || drawings_ != &drawings) {
    // Must run before the members are overwritten: it stores the old text through the old
    // controller.
    finishEditing();
    drawings_ = &drawings;
    editing_ = std::move(text);
    editing_->isEditing = true;
    text_ = editing_->text;
    // Removed under the edit (the remove tool, the toolbar's delete, a
    // clear): the edit ends with nothing to store.
    drawings.addListener(
        [this] {
          if (editing_ && !stillListed()) abandon();
        },
        editSubscription_);
    setCaretVisible(true);
    startCaretBlink();
    drawings.notifyListeners();
  }
  setAttribute(Qt::WA_InputMethodEnabled, true);
  show();
  // The widget has to be visible to take the focus, and tellInputMethod does nothing without it.
  setFocus(Qt::OtherFocusReason);
  tellInputMethod(Qt::ImQueryAll);
}

void DrawingTextEditor::chartChanged() {
  if (!editing_ || !hasFocus()) return;
  // After abandon toldCaret_ is empty and equals no rectangle, so the first check of a new edit
  // cannot be skipped by an old value.
  if (toldCaret_ == inputMethodQuery(Qt::ImCursorRectangle).toRect()) return;
  tellInputMethod(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
}

void DrawingTextEditor::tellInputMethod(Qt::InputMethodQueries queries) {
  if (!hasFocus()) return;
  toldCaret_ = inputMethodQuery(Qt::ImCursorRectangle).toRect();
  QGuiApplication::inputMethod()->update(queries);
}

void DrawingTextEditor::finishEditing() {
  if (!editing_) return;
  // Copies are needed because abandon empties all three members. It runs first so that the
  // listener is gone before removeObject, which therefore cannot end the same edit twice. A text
  // of " buy " is stored as "buy", and one of blanks only removes the drawing.
  const std::shared_ptr<EditableTextObject> drawing = editing_;
  DrawingController& drawings = *drawings_;
  const QString trimmed = text_.trimmed();
  abandon();
  if (trimmed.isEmpty()) {
    drawings.removeObject(drawing);
  } else {
    drawing->text = trimmed;
    drawings.notifyListeners();
  }
}

// Returns the editor to idle without storing or notifying; the drawing keeps the last text setText
// gave it.
void DrawingTextEditor::abandon() {
  if (editing_) {
    editing_->isEditing = false;
    editing_->caretVisible = false;
    editing_.reset();
  }
  editSubscription_.release();
  caretTimer_.cancel();
  caretOn_ = true;
  toldCaret_.reset();
  text_.clear();
  drawings_ = nullptr;
  setAttribute(Qt::WA_InputMethodEnabled, false);
  // editing_ is already empty, so the focus loss caused here queues no check. Moving the focus
  // before hiding keeps Qt from choosing the next widget itself.
  if (hasFocus() && parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
  hide();
}

bool DrawingTextEditor::stillListed() const {
  if (!drawings_) return false;
  const std::vector<DrawingObject::Ptr> listed = drawings_->objects();
  return std::find(listed.begin(), listed.end(), editing_) != listed.end();
}

void DrawingTextEditor::startCaretBlink() {
  caretTimer_.cancel();
  const LifetimeGuard guard = lifetime_.guard();
  caretTimer_ = scheduler().periodic(kCaretBlinkMs, [this, guard] {
    if (!guard || !editing_) return;
    // A disposed controller tells no one, so it is asked here.
    if (drawings_->disposed()) return abandon();
    caretOn_ = !caretOn_;
    setCaretVisible(caretOn_);
  });
}

void DrawingTextEditor::setCaretVisible(bool visible) {
  if (!editing_) return;
  editing_->caretVisible = visible;
  drawings_->notifyListeners();
}

void DrawingTextEditor::setText(QString text) {
  // Input that changes nothing, such as typing at the length limit, notifies no one.
  if (!editing_ || text == text_) return;
  text_ = std::move(text);
  editing_->text = text_;
  editing_->caretVisible = caretOn_;
  // A listener may end the edit during this call, so nothing after it may use editing_ or
  // drawings_ unchecked.
  drawings_->notifyListeners();
  tellInputMethod(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImSurroundingText | Qt::ImCursorPosition |
                  Qt::ImAnchorPosition);
}

// With 1995 characters present, a paste of 10 adds its first 5.
void DrawingTextEditor::insert(const QString& typed) { setText(text_ + fitted(typed, kMaxTextLength - text_.size())); }

// Asked both for the shortcut override and for the key press, so the keys kept from shortcuts are
// the same ones that are handled.
bool DrawingTextEditor::takesKey(const QKeyEvent& key) const {
  if (!editing_) return false;
  switch (key.key()) {
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return true;
    default:
      return inertKey(key.key()) || key.matches(QKeySequence::Paste) || printable(key);
  }
}

bool DrawingTextEditor::event(QEvent* event) {
  // The window's shortcuts must not take the keys typed into the text.
  if (event->type() == QEvent::ShortcutOverride && takesKey(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void DrawingTextEditor::keyPressEvent(QKeyEvent* event) {
  if (!takesKey(*event)) return QWidget::keyPressEvent(event);
  event->accept();
  switch (event->key()) {
    case Qt::Key_Escape:
      return finishEditing();
    case Qt::Key_Backspace: {
      if (text_.isEmpty()) return;
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text_);
      graphemes.toEnd();
      // Removes a whole grapheme, so a letter with a combining accent goes in one press. The lower
      // bound covers the -1 returned when there is no earlier boundary.
      return setText(text_.left(std::max<qsizetype>(0, graphemes.toPreviousBoundary())));
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return insert(QStringLiteral("\n"));
    default:
      break;
  }
  // Must come before the insert, since Delete can carry a control character as its text.
  if (inertKey(event->key())) return;
  if (event->matches(QKeySequence::Paste)) return insert(QGuiApplication::clipboard()->text());
  insert(event->text());
}

void DrawingTextEditor::inputMethodEvent(QInputMethodEvent* event) {
  if (!editing_) return event->ignore();
  event->accept();
  // Pre-edit text stays with the input method; only commits reach the text.
  if (event->commitString().isEmpty() && event->replacementLength() <= 0) return;
  // The replacement is relative to the caret, which is the text's end.
  const qsizetype length = text_.size();
  // In "abcd", a start of -2 and a length of 1 give from 2 and count 1; committing "X" makes
  // "abXd". The clamps keep both inside the text.
  const qsizetype from = std::clamp<qsizetype>(length + event->replacementStart(), 0, length);
  const qsizetype count = std::clamp<qsizetype>(event->replacementLength(), 0, length - from);
  const QString kept = text_.left(from) + text_.mid(from + count);
  // The room is counted from what is kept, so replacing 3 characters of a full text leaves room
  // for 3.
  setText(text_.left(from) + fitted(event->commitString(), kMaxTextLength - kept.size()) + text_.mid(from + count));
}

void DrawingTextEditor::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (editing_) queueFocusCheck();
}

void DrawingTextEditor::queueFocusCheck() {
  // Several focus losses before the posted check runs share that one check.
  if (focusCheckQueued_) return;
  focusCheckQueued_ = true;
  const LifetimeGuard guard = lifetime_.guard();
  scheduler().post([this, guard] {
    if (!guard) return;
    focusCheckQueued_ = false;
    // A focus that went and came straight back ends nothing, and neither
    // does the whole window losing the focus (its focus child stays).
    if (editing_ && !(isVisible() && window()->focusWidget() == this)) finishEditing();
  });
}

QVariant DrawingTextEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (!editing_) return query == Qt::ImEnabled ? QVariant(false) : QWidget::inputMethodQuery(query);
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
      const std::optional<QRectF> caret = editing_->caretRect();
      // Input methods expect widget coordinates, so the editor's own position is taken off the
      // caret's.
      return caret ? caret->translated(-QPointF(pos())).toAlignedRect() : QRect(0, 0, 1, 1);
    }
    case Qt::ImFont:
      return ChartTextPainter::chartFont(editing_->fontSize);
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImAbsolutePosition:
      // Cursor and anchor coincide at the end, hence no selection and no text after the cursor.
      return int(text_.size());
    case Qt::ImSurroundingText:
    case Qt::ImTextBeforeCursor:
      return text_;
    case Qt::ImCurrentSelection:
    case Qt::ImTextAfterCursor:
      return QString();
    case Qt::ImMaximumTextLength:
      return int(kMaxTextLength);
    case Qt::ImHints:
      return int(Qt::ImhMultiLine);
    default:
      return QWidget::inputMethodQuery(query);
  }
}

}  // namespace kw
