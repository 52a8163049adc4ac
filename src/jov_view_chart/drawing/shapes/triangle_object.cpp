/*
 * Picks, hit-tests and paints a triangle whose third point may not be placed yet. Until it is, the
 * body cannot be hit and only the side between the first two points is drawn. Body hits are
 * decided in pixels, after the pointer and corners pass through the mapper.
 */
#include "jov_view_chart/drawing/shapes/triangle_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>
#include <QPolygonF>

namespace kw {

std::optional<int> TriangleObject::hitTestHandles(double index, double price, double, double priceTolerance,
                                                  double) const {
  // Where corners overlap, the first match wins: 2 before 0, and 0 before 1.
  if (third() && DrawingGeometry::nearAnchor(index, price, *third(), priceTolerance)) return 2;
  if (DrawingGeometry::nearAnchor(index, price, start(), priceTolerance)) return 0;
  if (DrawingGeometry::nearAnchor(index, price, end(), priceTolerance)) return 1;
  return std::nullopt;
}

bool TriangleObject::hitTest(double index, double price) const {
  if (!third()) return false;
  const std::optional<QPointF> pointer = mapped({index, price});
  const std::optional<QPointF> a = mapped(start());
  const std::optional<QPointF> b = mapped(end());
  const std::optional<QPointF> c = mapped(*third());
  if (!pointer || !a || !b || !c) return false;
  // Qt closes the polygon itself, so the first corner need not be repeated.
  return QPolygonF({*a, *b, *c}).containsPoint(*pointer, Qt::OddEvenFill);
}

void TriangleObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  if (!mapper()) return;
  const std::optional<std::vector<QPointF>> points = canvasAnchors(toScreen);
  if (!points) return;
  const std::vector<QPointF>& p = *points;
  const QPen pen = DrawingPainting::pen(color, strokeWidth());
  if (p.size() < 3) {
    // Under creation: the first side, plain whatever the style.
    canvas.setPen(pen);
    canvas.drawLine(p[0], p[1]);
  } else {
    // Filled before the sides, so the translucent colour does not tint them.
    DrawingPainting::fill(canvas, p, DrawingPainting::faded(color, 0.1));
    for (size_t i = 0; i < 3; ++i) DrawingPainting::styledLine(canvas, p[i], p[(i + 1) % 3], pen, lineStyle);
  }
  finishPaint(canvas, toScreen);
}

}  // namespace kw
