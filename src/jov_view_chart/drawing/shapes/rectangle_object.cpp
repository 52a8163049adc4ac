#include "jov_view_chart/drawing/shapes/rectangle_object.h"

#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>

namespace kw {

void RectangleObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const std::optional<QPointF> s = mapped(start());
  const std::optional<QPointF> e = mapped(end());
  if (!s || !e) return;
  const QRectF r = QRectF(*s, *e).normalized();
  canvas.fillRect(r, DrawingPainting::faded(color, 0.1));
  const QPen pen = DrawingPainting::pen(color, strokeWidth());
  if (lineStyle == LineStyle::solid) {
    canvas.setPen(pen);
    canvas.drawRect(r);
  } else {
    // Clockwise from the top left, each edge's pattern from its first corner.
    const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    for (size_t i = 0; i < 4; ++i)
      DrawingPainting::styledLine(canvas, corners[i], corners[(i + 1) % 4], pen, lineStyle);
  }
  finishPaint(canvas, toScreen);
}

}  // namespace kw
