/*
 * Turns a bar's mouse events into drag-start and maximise-toggle callbacks. Presses come from the
 * bar through press() or from watched buttons through the event filter; both end in pointerDown(),
 * whose record move() measures against. The bar must forward releases too, since release() ends
 * that record and lets doubleClick() count as a press again.
 */
#include "kit/components/title_bar_gestures.h"

#include <QEvent>
#include <QLineF>
#include <QMouseEvent>

namespace kw {

TitleBarGestures::TitleBarGestures(QWidget* bar, TitleBarGestureActions actions)
    : QObject(bar), bar_(bar), actions_(std::move(actions)) {}

void TitleBarGestures::watchButtons(std::initializer_list<QWidget*> buttons) {
  for (QWidget* button : buttons) {
    if (button) button->installEventFilter(this);
  }
}

bool TitleBarGestures::eventFilter(QObject* watched, QEvent* event) {
  // The buttons take their own presses; they still end a double click in
  // progress, and a drag that starts on them does nothing.
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const auto* button = static_cast<const QWidget*>(watched);
    pointerDown(button->mapTo(bar_, mouse->position()), mouse->globalPosition(), mouse->buttons());
  }
  return false;
}

bool TitleBarGestures::onButtons(QPointF position, QPointF globalPosition) const {
  return actions_.onButtons && actions_.onButtons(position, globalPosition);
}

void TitleBarGestures::pointerDown(QPointF position, QPointF globalPosition, Qt::MouseButtons buttons) {
  pressLocal_ = position;
  pressGlobal_ = globalPosition;
  pressButtons_ = buttons;
  panning_ = false;
  pressedSinceRelease_ = true;
  // The tracker is asked first, so it sees each press even when no toggle action is set.
  if (doubleClicks_.isDoubleClick(buttons, onButtons(position, globalPosition), position) &&
      actions_.toggleMaximize) {
    actions_.toggleMaximize();
  }
}

void TitleBarGestures::press(const QMouseEvent& event) {
  pointerDown(event.position(), event.globalPosition(), event.buttons());
}

void TitleBarGestures::move(const QMouseEvent& event) {
  if (!pressLocal_ || panning_ || event.buttons() == Qt::NoButton) return;
  // Moving 2 right and 0 down gives exactly 2 and stays a click; 2 right and 1 down gives about
  // 2.24 and becomes a drag.
  if (QLineF(*pressLocal_, event.position()).length() <= kPanSlop) return;
  panning_ = true;
  // A press that became a drag is no click of a double click.
  doubleClicks_.reset();
  // The press point decides, not the current one; panning_ is already set, so a refused drag is
  // not tried again during this press.
  if (!pressButtons_.testFlag(Qt::LeftButton) || onButtons(*pressLocal_, *pressGlobal_)) return;
  if (actions_.startDrag) actions_.startDrag(*pressGlobal_);
}

void TitleBarGestures::doubleClick(const QMouseEvent& event) {
  if (!pressedSinceRelease_) press(event);
}

void TitleBarGestures::release() {
  panning_ = false;
  pressedSinceRelease_ = false;
  // The global position and buttons stay, so the last-press accessors still answer after the
  // release.
  pressLocal_.reset();
}

}  // namespace kw
