#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"

#include <QEasingCurve>

#include <functional>

namespace kw {

// The drawing toolbar's grow and shrink: a progress from 0 to 1 over a fixed
// duration, read through an ease-out-back curve. The progress is computed
// from the injected clock whenever it is asked; frames come from the
// injected scheduler only while it runs, so tests step it on manual time.
class DrawingToolbarScale {
 public:
  // Called on every frame while running, and once when it stops.
  using Frame = std::function<void()>;
  static constexpr qint64 kFrameMs = 16;

  DrawingToolbarScale(qint64 durationMs, Frame onFrame);
  ~DrawingToolbarScale() { frames_.cancel(); }
  DrawingToolbarScale(const DrawingToolbarScale&) = delete;
  DrawingToolbarScale& operator=(const DrawingToolbarScale&) = delete;

  // Towards 1, or towards 0, from wherever the progress is now.
  void forward();
  void reverse();
  // Jumps there and stops.
  void setProgress(double progress);
  // Called when a reverse run reaches 0.
  void setOnDismissed(std::function<void()> onDismissed) { onDismissed_ = std::move(onDismissed); }

  // Linear in time, 0..1.
  double progress() const;
  // The curved value: may overshoot 1 a little while growing.
  double value() const;
  bool isRunning() const { return running_; }
  bool isReversing() const { return running_ && to_ == 0; }

 private:
  void runTo(double to);
  void tick();

  qint64 durationMs_;
  Frame onFrame_;
  std::function<void()> onDismissed_;
  QEasingCurve curve_;
  double from_ = 0;
  double to_ = 0;
  qint64 startMs_ = 0;
  bool running_ = false;
  TimerHandle frames_;
  Lifetime lifetime_;
};

}  // namespace kw
