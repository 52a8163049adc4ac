#pragma once

#include <QPointF>
#include <QSizeF>

#include <vector>

class QPainter;

namespace kw {

// The grid line positions in view pixels over a body of `size`: vertical
// lines by x, horizontal ones by y. Minor lines only from zoom 0.6.
struct CanvasGridLines {
  std::vector<double> minorX;
  std::vector<double> minorY;
  std::vector<double> majorX;
  std::vector<double> majorY;
};
CanvasGridLines canvasGridLines(QSizeF size, double zoom, QPointF offset);

// The canvas grid in view pixels: minor lines every 10 units from zoom 0.6,
// major lines every 60 at every zoom.
void paintCanvasGrid(QPainter& painter, QSizeF size, double zoom, QPointF offset);

}  // namespace kw
