/*
 * Blinks a caret by flipping one flag on a periodic timer and repainting the surface at each flip.
 * Focus and hide events seen through the event filter start and stop the timer.
 */
#include "kit/widgets/fields/input_caret.h"

#include "kit/style/kit_color.h"

#include <QEvent>
#include <QPainter>

namespace kw::detail {

InputCaret::InputCaret(QWidget* editor, QWidget* surface) : editor_(editor), surface_(surface) {
  editor->installEventFilter(this);
}

InputCaret::~InputCaret() { blink_.cancel(); }

// Only observes: returning false lets the editor handle the event itself.
bool InputCaret::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_) {
    if (event->type() == QEvent::FocusIn) restart();
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) stop();
  }
  return false;
}

// A read-only editor shows no caret.
void InputCaret::restart() {
  // Dropping the running timer starts a full interval with the bar visible, so the caret stays
  // steady while typing.
  blink_.cancel();
  if (!editor_ || !editor_->hasFocus() || editor_->property("readOnly").toBool()) return stop();
  shown_ = true;
  blink_ = scheduler().periodic(kBlinkMs, [this] {
    shown_ = !shown_;
    if (surface_) surface_->update();
  });
  if (surface_) surface_->update();
}

void InputCaret::stop() {
  blink_.cancel();
  // An already hidden bar needs no repaint.
  if (!std::exchange(shown_, false)) return;
  if (surface_) surface_->update();
}

QRectF InputCaret::bar(double x, double lineTop, double lineHeight) {
  // With x 50, lineTop 10 and lineHeight 20, the bar starts at (49, 14).
  return {x - kWidth / 2, lineTop + (lineHeight - kHeight) / 2, kWidth, kHeight};
}

void InputCaret::paint(QPainter& painter, const QRectF& bar) const {
  if (!shown_ || !editor_ || !editor_->hasFocus() || editor_->property("readOnly").toBool()) return;
  painter.fillRect(bar, KitColor(KitColorRole::accent).resolve());
}

}  // namespace kw::detail
