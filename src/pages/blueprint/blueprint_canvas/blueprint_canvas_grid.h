#pragma once

#include <QPointF>
#include <QSizeF>

class QPainter;

namespace kw {

// The canvas grid in view pixels: minor lines every 10 units from zoom 0.6,
// major lines every 60 at every zoom.
void paintCanvasGrid(QPainter& painter, QSizeF size, double zoom, QPointF offset);

}  // namespace kw
