#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "jov_view_chart/drawing/text/editable_text_object.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace kw {

class DrawingController;

// Edits a text or note drawing in place. The drawing shows the text and a
// caret blinking every 500 ms; the keys and the input method's commits come
// to this transparent 1 x 1 child of the chart view, which holds the
// keyboard focus while an edit runs. Losing the focus for good (a press
// elsewhere) or Escape ends the edit: a non-blank text is stored trimmed, a
// blank one removes the drawing. The caret stays after the last character,
// where the drawing paints it: the arrows move nothing, Enter breaks the
// line, Backspace takes the last character; pre-edit text is not shown.
class DrawingTextEditor : public QWidget {
 public:
  static constexpr qint64 kCaretBlinkMs = 500;
  // More text than a chart label can show; a paste beyond it is cut.
  static constexpr qsizetype kMaxTextLength = 2000;

  explicit DrawingTextEditor(QWidget* chart);
  ~DrawingTextEditor() override;

  // Texts and notes only: a price note, or any other drawing, is ignored.
  // A running edit of another drawing ends first.
  void startEditing(DrawingController& drawings, const DrawingObject::Ptr& drawing);
  void finishEditing();
  // The chart under the text moved or was laid out again (a pan, a zoom, a
  // live candle): the input method's popup is told where the caret is now.
  void chartChanged();

  bool editing() const { return editing_ != nullptr; }
  const std::shared_ptr<EditableTextObject>& editingObject() const { return editing_; }
  // The text as typed, untrimmed.
  const QString& text() const { return text_; }

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent*) override {}

 private:
  // Whether the key is the editor's own while editing.
  bool takesKey(const QKeyEvent& key) const;
  void insert(const QString& typed);
  void setText(QString text);
  void startCaretBlink();
  void stopCaretBlink();
  void setCaretVisible(bool visible);
  void queueFocusCheck();
  void abandon();
  bool stillListed() const;
  // Tells the input method of a change, and where the caret was then.
  void tellInputMethod(Qt::InputMethodQueries queries);

  DrawingController* drawings_ = nullptr;
  std::shared_ptr<EditableTextObject> editing_;
  QString text_;
  TimerHandle caretTimer_;
  bool caretOn_ = true;
  bool focusCheckQueued_ = false;
  // The caret rectangle the input method was last told of.
  std::optional<QRect> toldCaret_;
  Lifetime editSubscription_;
  Lifetime lifetime_;
};

}  // namespace kw
