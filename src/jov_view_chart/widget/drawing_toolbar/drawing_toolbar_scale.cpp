/*
 * Animates a progress between 0 and 1 that is derived from the clock, not accumulated per frame,
 * so late or lost frames do not slow it. Starting a run freezes the current progress as its
 * origin; the periodic tick only notifies and detects the end.
 */
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_scale.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

// The cubic (0.175, 0.885, 0.32, 1.275): out-back with a soft overshoot.
QEasingCurve easeOutBack() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.175, 0.885), QPointF(0.32, 1.275), QPointF(1, 1));
  return curve;
}

}  // namespace

// At least 1 ms, because progress() divides by the duration.
DrawingToolbarScale::DrawingToolbarScale(qint64 durationMs, Frame onFrame)
    : durationMs_(std::max<qint64>(durationMs, 1)), onFrame_(std::move(onFrame)), curve_(easeOutBack()) {}

double DrawingToolbarScale::progress() const {
  if (!running_) return to_;
  // Each run covers its share of the full duration, so a reversal midway
  // takes as long back as it took to get there.
  const double span = std::fabs(to_ - from_);
  if (span <= 0) return to_;
  // With a duration of 200 ms, a reversal at 0.4 has a span of 0.4: after 40 ms elapsed is 0.2,
  // done is 0.5 and the progress is 0.2; it reaches 0 after 80 ms.
  const double elapsed = double(clock().nowMs() - startMs_) / double(durationMs_);
  const double done = std::clamp(elapsed / span, 0.0, 1.0);
  return from_ + (to_ - from_) * done;
}

double DrawingToolbarScale::value() const {
  const double t = progress();
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return curve_.valueForProgress(t);
}

void DrawingToolbarScale::forward() { runTo(1); }

void DrawingToolbarScale::reverse() { runTo(0); }

void DrawingToolbarScale::setProgress(double progress) {
  frames_.cancel();
  running_ = false;
  from_ = to_ = std::clamp(progress, 0.0, 1.0);
}

void DrawingToolbarScale::runTo(double to) {
  // Read before the fields below change, as it is computed from them.
  const double now = progress();
  if (running_ && to_ == to) return;
  frames_.cancel();
  from_ = now;
  to_ = to;
  startMs_ = clock().nowMs();
  // Already at the target: no frames start and no callback is made.
  running_ = now != to;
  if (!running_) return;
  const LifetimeGuard guard = lifetime_.guard();
  frames_ = scheduler().periodic(kFrameMs, [this, guard] {
    if (guard) tick();
  });
}

void DrawingToolbarScale::tick() {
  const bool done = progress() == to_;
  // State settles before the callbacks, so they see a stopped run at its target.
  if (done) {
    frames_.cancel();
    running_ = false;
    from_ = to_;
  }
  if (onFrame_) onFrame_();
  if (done && to_ == 0 && onDismissed_) onDismissed_();
}

}  // namespace kw
