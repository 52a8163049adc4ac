#pragma once

#include "common/utils/title_bar_double_click_tracker.h"

#include <QObject>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>

class QMouseEvent;

namespace kw {

// What a title bar does with the gestures on it.
struct TitleBarGestureActions {
  // Whether a press at this point (bar coordinates and global) lies on the
  // bar's own buttons: such a press neither drags nor double-clicks.
  std::function<bool(QPointF position, QPointF globalPosition)> onButtons{};
  // A primary-button press off the buttons became a drag; the global
  // position of that press.
  std::function<void(QPointF globalPress)> startDrag{};
  // Two quick primary-button presses off the buttons.
  std::function<void()> toggleMaximize{};
};

// The press, drag and double-click handling of a custom title bar. Every
// press is recorded (position and buttons); a move past a small slop turns
// the press into a window drag, and two close presses into a maximise
// toggle. The bar hands its own mouse events on from its handlers; presses
// its buttons take for themselves are seen through watchButtons.
class TitleBarGestures : public QObject {
 public:
  // A press becomes a drag once the pointer has moved this far.
  static constexpr double kPanSlop = 2;

  TitleBarGestures(QWidget* bar, TitleBarGestureActions actions);

  // Presses on these children of the bar count as presses on the bar.
  void watchButtons(std::initializer_list<QWidget*> buttons);

  // The bar's mouse handlers call these with their events.
  void press(const QMouseEvent& event);
  void move(const QMouseEvent& event);
  void release();
  // A window system delivers the second press of a double click as a
  // double-click event alone; one that follows its own press (as synthetic
  // input does) is not counted twice.
  void doubleClick(const QMouseEvent& event);

  // The last press: its global position and buttons.
  std::optional<QPointF> lastPressGlobalPosition() const { return pressGlobal_; }
  Qt::MouseButtons lastPressButtons() const { return pressButtons_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pointerDown(QPointF position, QPointF globalPosition, Qt::MouseButtons buttons);
  bool onButtons(QPointF position, QPointF globalPosition) const;

  QWidget* bar_;
  TitleBarGestureActions actions_;
  std::optional<QPointF> pressLocal_;
  std::optional<QPointF> pressGlobal_;
  Qt::MouseButtons pressButtons_;
  bool panning_ = false;
  bool pressedSinceRelease_ = false;
  TitleBarDoubleClickTracker doubleClicks_;
};

}  // namespace kw
