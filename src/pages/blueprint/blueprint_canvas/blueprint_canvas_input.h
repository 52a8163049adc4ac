#pragma once
// Pointer, wheel, touchpad, drop and key input of the canvas body: the
// gesture router that offers each press to the elements under it, and the
// handlers of the canvas background and its keys.

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_gestures.h"

#include <QPointF>

#include <memory>

class QDropEvent;
class QDragMoveEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QNativeGestureEvent;
class QWheelEvent;

namespace kw {

class BlueprintCanvasBody;

class BlueprintCanvasInput {
 public:
  explicit BlueprintCanvasInput(BlueprintCanvasBody& body);
  ~BlueprintCanvasInput();

  void mousePress(QMouseEvent* event);
  void mouseMove(QMouseEvent* event);
  void mouseRelease(QMouseEvent* event);
  void mouseDoubleClick(QMouseEvent* event);
  void wheel(QWheelEvent* event);
  bool nativeGesture(QNativeGestureEvent* event);
  // True when handled; an ignored key passes on to the window's shortcuts.
  bool key(QKeyEvent* event);
  // Whether the canvas takes this key before the window's shortcuts.
  bool overridesShortcut(QKeyEvent* event);
  void focusIn();
  void focusOut();
  bool acceptsDrag(QDragMoveEvent* event) const;
  void drop(QDropEvent* event);
  // The cursor for what lies under a body point.
  Qt::CursorShape cursorAt(QPointF viewPoint);

  // Page-level gesture flags shared by every element of the canvas.
  bool trackpadPanZoomActive() const { return trackpadPanZoomActive_; }
  double lastPanZoomScale() const { return lastPanZoomScale_; }

  CanvasPointer pointerAt(QPointF viewPoint, QPointF globalPoint);

 private:
  struct Router;
  BlueprintCanvasBody* body_;
  std::unique_ptr<Router> router_;
  bool trackpadPanZoomActive_ = false;
  double lastPanZoomScale_ = 1.0;
};

}  // namespace kw
