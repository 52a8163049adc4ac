#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_gesture_router.h"

#include "foundation/scheduler.h"

#include <QGuiApplication>
#include <QLineF>
#include <QStyleHints>

#include <algorithm>

namespace kw {

namespace {

bool takesPan(const CanvasGestureHandlers& h) { return h.panStart || h.panUpdate || h.panEnd || h.panCancel; }

template <typename Takes>
std::optional<size_t> firstTaking(const CanvasGestureTargets& targets, Takes takes) {
  for (size_t i = 0; i < targets.size(); ++i) {
    if (takes(targets[i])) return i;
  }
  return std::nullopt;
}

}  // namespace

void CanvasGestureRouter::press(Qt::MouseButton button, const CanvasPointer& pointer, CanvasGestureTargets targets) {
  if (active_) return;
  if (button == Qt::RightButton) {
    if (const auto owner = firstTaking(targets, [](const auto& h) { return bool(h.secondaryTapDown); })) {
      targets[*owner].secondaryTapDown(pointer);
    }
    return;
  }
  if (button != Qt::LeftButton) return;
  active_ = true;
  press_ = pointer;
  lastView_ = pointer.view;
  tapOwner_ = firstTaking(targets, [](const auto& h) { return h.takesTap(); });
  panOwner_.reset();
  panning_ = false;
  targets_ = std::move(targets);
}

void CanvasGestureRouter::move(const CanvasPointer& pointer, double zoom) {
  if (!active_) return;
  // A handler may re-enter the router (a menu, a dialog): work on a copy.
  const CanvasGestureTargets targets = targets_;
  for (const CanvasGestureHandlers& h : targets) {
    if (h.rawMove) h.rawMove(pointer);
  }
  if (!active_) return;
  if (!panning_) {
    if (QLineF(press_.view, pointer.view).length() <= kPanSlop) return;
    panning_ = true;
    tapOwner_.reset();
    panOwner_ = firstTaking(targets, takesPan);
    if (panOwner_ && targets[*panOwner_].panStart) targets[*panOwner_].panStart(press_);
  }
  const QPointF step = pointer.view - lastView_;
  lastView_ = pointer.view;
  if (!panOwner_ || !targets[*panOwner_].panUpdate) return;
  targets[*panOwner_].panUpdate(pointer, CanvasMovement{step, zoom > 0 ? step / zoom : step});
}

void CanvasGestureRouter::release(const CanvasPointer& pointer) {
  if (!active_) return;
  const CanvasGestureTargets targets = std::move(targets_);
  const std::optional<size_t> tapOwner = tapOwner_;
  const std::optional<size_t> panOwner = panOwner_;
  const bool panning = panning_;
  targets_.clear();
  active_ = false;
  for (const CanvasGestureHandlers& h : targets) {
    if (h.rawUp) h.rawUp(pointer);
  }
  if (panning) {
    if (panOwner && targets[*panOwner].panEnd) targets[*panOwner].panEnd(pointer);
    return;
  }
  if (!tapOwner) return;
  // The whole tap is told on release, so a press that becomes a pan taps nothing.
  const CanvasGestureHandlers& owner = targets[*tapOwner];
  if (owner.tapDown) owner.tapDown(press_);
  if (owner.tapUp) owner.tapUp(pointer);
  const qint64 now = kw::clock().nowMs();
  const bool second =
      lastTap_ && now - lastTap_->atMs <= kDoubleTapMs && lastTap_->owner == *tapOwner &&
      lastTap_->targetCount == targets.size() &&
      QLineF(lastTap_->view, pointer.view).length() <= QGuiApplication::styleHints()->mouseDoubleClickDistance();
  if (second && owner.doubleTap) {
    lastTap_.reset();
    owner.doubleTap(pointer);
    return;
  }
  lastTap_ = Tap{now, pointer.view, *tapOwner, targets.size()};
  if (owner.tap) owner.tap(pointer);
}

void CanvasGestureRouter::cancel() {
  if (!active_) return;
  const CanvasGestureTargets targets = std::move(targets_);
  const std::optional<size_t> panOwner = panOwner_;
  const bool panning = panning_;
  targets_.clear();
  active_ = false;
  for (const CanvasGestureHandlers& h : targets) {
    if (h.rawCancel) h.rawCancel();
  }
  if (panning && panOwner && targets[*panOwner].panCancel) targets[*panOwner].panCancel();
}

}  // namespace kw
