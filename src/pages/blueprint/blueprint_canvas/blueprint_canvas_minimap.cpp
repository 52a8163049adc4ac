/*
 * Sets up the minimap widget with a plain pointer to the controller. Its empty mouse handlers
 * leave presses accepted, so these do not pass on to the parent.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_minimap.h"

namespace kw {

BlueprintCanvasMiniMap::BlueprintCanvasMiniMap(BlueprintCanvasController& canvas, QWidget* parent)
    : QWidget(parent), canvas_(&canvas) {}
void BlueprintCanvasMiniMap::setFrame(const BlueprintCanvasFrame&) {}
void BlueprintCanvasMiniMap::paintEvent(QPaintEvent*) {}
void BlueprintCanvasMiniMap::mousePressEvent(QMouseEvent*) {}
void BlueprintCanvasMiniMap::mouseMoveEvent(QMouseEvent*) {}

}  // namespace kw
