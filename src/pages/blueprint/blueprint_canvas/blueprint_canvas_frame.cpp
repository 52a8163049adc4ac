/*
 * Gathers one frame's inputs: document and zoom come from the controller, size and offset from the
 * caller. The document is null when no blueprint is active.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_frame.h"

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"

namespace kw {

BlueprintCanvasFrame buildCanvasFrame(BlueprintCanvasController& canvas, QSizeF size, QPointF liveOffset) {
  BlueprintCanvasFrame frame;
  frame.document = canvas.activeBlueprint();
  frame.size = size;
  frame.offset = liveOffset;
  frame.zoom = canvas.editor().state().zoom.current();
  return frame;
}

}  // namespace kw
