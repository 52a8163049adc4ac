#pragma once
// Offers one press to the canvas elements under it, innermost first and
// the background last, and tells each gesture to the first element that
// takes it: the tap (told whole on release within the slop, a second tap
// of the same element within 300 ms a double tap), the secondary press,
// the pan (once the pointer leaves 3 px), and the raw pointer events to all.

#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_gestures.h"

#include <optional>

namespace kw {

class CanvasGestureRouter {
 public:
  static constexpr double kPanSlop = 3;
  static constexpr qint64 kDoubleTapMs = 300;

  // A primary press starts a gesture, a secondary one is told at once;
  // presses during a gesture and other buttons change nothing.
  void press(Qt::MouseButton button, const CanvasPointer& pointer, CanvasGestureTargets targets);
  // `zoom` turns the view movement into canvas units.
  void move(const CanvasPointer& pointer, double zoom);
  void release(const CanvasPointer& pointer);
  // The release will not come: raw cancels, then the pan's cancel.
  void cancel();
  bool active() const { return active_; }

 private:
  struct Tap {
    qint64 atMs = 0;
    QPointF view;
    size_t owner = 0;
    size_t targetCount = 0;
  };

  CanvasGestureTargets targets_;
  bool active_ = false;
  CanvasPointer press_;
  QPointF lastView_;
  std::optional<size_t> tapOwner_;
  std::optional<size_t> panOwner_;
  bool panning_ = false;
  std::optional<Tap> lastTap_;
};

}  // namespace kw
