#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kw {

// The one animation of the kit. Its value is read from the injected clock
// (kw::clock()) whenever it is asked, so it is right at any moment; frames
// come from the injected scheduler and only while the animation runs and
// its owner is shown, so a finished animation or a hidden control holds no
// timer. Tests step it with ScopedManualTime.
//
//   KitAnimation fade_{this};                          // a member of the control
//   fade_.start(0, 1, 200, QEasingCurve::OutCubic);    // where the change happens
//   painter.setOpacity(fade_.value());                 // in paintEvent
//
// Each frame calls onFrame, by default the owner's update().
class KitAnimation : public QObject {
 public:
  static constexpr qint64 kFrameMs = 16;

  explicit KitAnimation(QWidget* owner, std::function<void()> onFrame = {});
  ~KitAnimation() override;

  // From from to to over durationMs along the curve; a duration of 0 or
  // less lands at once.
  void start(double from, double to, qint64 durationMs, QEasingCurve curve = QEasingCurve(QEasingCurve::Linear));
  // From where it is now to to.
  void animateTo(double to, qint64 durationMs, QEasingCurve curve = QEasingCurve(QEasingCurve::Linear));
  // Runs until stop(): the value climbs from 0 to 1 every periodMs, again and again.
  void startEndless(qint64 periodMs);
  // Ends the animation where it is now.
  void stop();

  double value() const;
  // Where a finite animation ends.
  double target() const { return to_; }
  // Time since start, in milliseconds.
  qint64 elapsedMs() const;
  bool isRunning() const;
  // Whether frames are being scheduled now (running and shown).
  bool isTicking() const { return frames_.isActive(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void syncFrames();

  QPointer<QWidget> owner_;
  std::function<void()> onFrame_;
  double from_ = 0;
  double to_ = 0;
  qint64 startMs_ = 0;
  qint64 durationMs_ = 0;
  qint64 periodMs_ = 0;  // above 0: endless
  QEasingCurve curve_;
  TimerHandle frames_;
  Lifetime lifetime_;
};

}  // namespace kw
