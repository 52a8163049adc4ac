/*
 * Takes the canvas body's input events and leaves each one without effect. The handlers that
 * return a bool answer false, which tells the caller that the event was not handled and may go
 * elsewhere. The cursor is the plain arrow at every point.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_input.h"

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_body.h"

namespace kw {

struct BlueprintCanvasInput::Router {};
BlueprintCanvasInput::BlueprintCanvasInput(BlueprintCanvasBody& body) : body_(&body), router_(std::make_unique<Router>()) {}
// Defaulted here and not in the header, because unique_ptr can delete a Router only where the type
// is complete.
BlueprintCanvasInput::~BlueprintCanvasInput() = default;
void BlueprintCanvasInput::mousePress(QMouseEvent*) {}
void BlueprintCanvasInput::mouseMove(QMouseEvent*) {}
void BlueprintCanvasInput::mouseRelease(QMouseEvent*) {}
void BlueprintCanvasInput::mouseDoubleClick(QMouseEvent*) {}
void BlueprintCanvasInput::wheel(QWheelEvent*) {}
bool BlueprintCanvasInput::nativeGesture(QNativeGestureEvent*) { return false; }
bool BlueprintCanvasInput::key(QKeyEvent*) { return false; }
bool BlueprintCanvasInput::overridesShortcut(QKeyEvent*) { return false; }
void BlueprintCanvasInput::focusIn() {}
void BlueprintCanvasInput::focusOut() {}
bool BlueprintCanvasInput::acceptsDrag(QDragMoveEvent*) const { return false; }
void BlueprintCanvasInput::drop(QDropEvent*) {}
Qt::CursorShape BlueprintCanvasInput::cursorAt(QPointF) { return Qt::ArrowCursor; }
// The first two members both take the view point as it is, with no pan or zoom applied.
CanvasPointer BlueprintCanvasInput::pointerAt(QPointF view, QPointF global) { return {view, view, global}; }

}  // namespace kw
