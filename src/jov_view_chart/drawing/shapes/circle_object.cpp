#include "jov_view_chart/drawing/shapes/circle_object.h"

#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw {

void CircleObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const std::optional<QPointF> s = mapped(start());
  const std::optional<QPointF> e = mapped(end());
  if (!s || !e) return;
  const QRectF box = QRectF(*s, *e).normalized();
  QPainterPath oval;
  oval.addEllipse(box);
  canvas.fillPath(oval, DrawingPainting::faded(color, 0.1));
  const QPen pen = DrawingPainting::pen(color, strokeWidth());
  if (lineStyle == LineStyle::solid) {
    canvas.strokePath(oval, pen);
  } else {
    // Dashes measured along the outline.
    const double dash = lineStyle == LineStyle::dashed ? 5 : 1;
    const double gap = lineStyle == LineStyle::dashed ? 5 : 4;
    const double total = oval.length();
    for (double at = 0; at < total; at += dash + gap) {
      const double to = std::min(at + dash, total);
      QPainterPath piece;
      const int steps = std::max(1, int(std::ceil((to - at) / 1.0)));
      piece.moveTo(oval.pointAtPercent(oval.percentAtLength(at)));
      for (int i = 1; i <= steps; ++i)
        piece.lineTo(oval.pointAtPercent(oval.percentAtLength(at + (to - at) * i / steps)));
      canvas.strokePath(piece, pen);
    }
  }
  finishPaint(canvas, toScreen);
}

}  // namespace kw
