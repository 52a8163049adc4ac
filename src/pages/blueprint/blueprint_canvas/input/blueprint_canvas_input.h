#pragma once
// Pointer, wheel, touchpad, drop and key input of the canvas body: the
// gesture router that offers each press to the elements under it, and the
// handlers of the canvas background and its keys.

#include "pages/blueprint/blueprint_canvas/input/blueprint_canvas_gestures.h"

#include <QPointF>

#include <memory>
#include <optional>

class QDropEvent;
class QDragMoveEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QNativeGestureEvent;
class QWheelEvent;

namespace kw {

class BlueprintCanvasBody;

// What a key does on the canvas; none passes it on to the window.
enum class CanvasKeyAction {
  panHotkey,  // Space: held, repeated or let go
  deleteSelection,
  undo,
  redo,
  swallow,  // a held save key repeats without saving again
  save,
  copy,
  paste,
  toggleGroupCreate,
  cancelGroupCreate,
};

struct CanvasKeyInput {
  int key = 0;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  bool isRelease = false;
  bool isAutoRepeat = false;
  bool textEditing = false;  // a text field has the focus
  bool groupCreateMode = false;
};

// The canvas key table. Control and Meta both count as the primary modifier.
std::optional<CanvasKeyAction> resolveCanvasKeyAction(const CanvasKeyInput& input);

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
  // Ends a press whose release will not come: raw cancels, then the pan's cancel.
  void cancelGesture();
  CanvasGestureHandlers backgroundHandlers();
  void backgroundTapDown(QPointF canvasPoint);
  void backgroundTapUp(QPointF canvasPoint);
  void backgroundSecondaryTapDown(const CanvasPointer& pointer);
  void backgroundPanStart(QPointF canvasPoint);
  void backgroundPanUpdate(QPointF canvasPoint, const CanvasMovement& movement);
  void backgroundPanEnd();
  void backgroundPanCancel();
  std::optional<CanvasKeyAction> keyActionFor(QKeyEvent* event) const;

  BlueprintCanvasBody* body_;
  std::unique_ptr<Router> router_;
  bool trackpadPanZoomActive_ = false;
  double lastPanZoomScale_ = 1.0;
};

}  // namespace kw
