/*
 * Draws nothing and leaves the painter as it was.
 */
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_grid.h"

namespace kw {

void paintCanvasGrid(QPainter&, QSizeF, double, QPointF) {}

}  // namespace kw
