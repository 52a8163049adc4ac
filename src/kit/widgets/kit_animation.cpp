#include "kit/widgets/kit_animation.h"

#include <QEvent>

#include <algorithm>

namespace kw {

KitAnimation::KitAnimation(QWidget* owner, std::function<void()> onFrame)
    : QObject(owner), owner_(owner), onFrame_(std::move(onFrame)) {
  if (owner_) owner_->installEventFilter(this);
  if (!onFrame_) onFrame_ = [this] {
    if (owner_) owner_->update();
  };
}

KitAnimation::~KitAnimation() { frames_.cancel(); }

void KitAnimation::start(double from, double to, qint64 durationMs, QEasingCurve curve) {
  from_ = from;
  to_ = to;
  startMs_ = clock().nowMs();
  durationMs_ = std::max<qint64>(0, durationMs);
  periodMs_ = 0;
  curve_ = std::move(curve);
  syncFrames();
  onFrame_();
}

void KitAnimation::animateTo(double to, qint64 durationMs, QEasingCurve curve) {
  start(value(), to, durationMs, std::move(curve));
}

void KitAnimation::startEndless(qint64 periodMs) {
  from_ = 0;
  to_ = 1;
  startMs_ = clock().nowMs();
  durationMs_ = 0;
  periodMs_ = std::max<qint64>(1, periodMs);
  curve_ = QEasingCurve(QEasingCurve::Linear);
  syncFrames();
  onFrame_();
}

void KitAnimation::stop() {
  const double now = value();
  from_ = to_ = now;
  periodMs_ = 0;
  durationMs_ = 0;
  syncFrames();
}

qint64 KitAnimation::elapsedMs() const { return std::max<qint64>(0, clock().nowMs() - startMs_); }

bool KitAnimation::isRunning() const { return periodMs_ > 0 || elapsedMs() < durationMs_; }

double KitAnimation::value() const {
  if (periodMs_ > 0) return static_cast<double>(elapsedMs() % periodMs_) / static_cast<double>(periodMs_);
  if (elapsedMs() >= durationMs_) return to_;
  const double t = static_cast<double>(elapsedMs()) / static_cast<double>(durationMs_);
  return from_ + (to_ - from_) * curve_.valueForProgress(t);
}

void KitAnimation::syncFrames() {
  const bool wanted = isRunning() && owner_ && owner_->isVisible();
  if (!wanted) {
    frames_.cancel();
    return;
  }
  if (frames_.isActive()) return;
  frames_ = scheduler().periodic(kFrameMs, [this, guard = lifetime_.guard()] {
    if (!guard) return;
    onFrame_();
    // The last frame has drawn the end value.
    if (!isRunning()) frames_.cancel();
  });
}

bool KitAnimation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == owner_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    // Hidden controls hold no frame timer; showing picks up where the clock is.
    if (event->type() == QEvent::Show) {
      syncFrames();
    } else {
      frames_.cancel();
    }
  }
  return false;
}

}  // namespace kw
