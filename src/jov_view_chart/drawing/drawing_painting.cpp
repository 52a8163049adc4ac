/*
 * Draws strokes, fills and handles straight onto the caller's canvas and keeps no state. The
 * painter's pen and brush are changed and not restored: fill() leaves no pen set, so a caller must
 * set one before it strokes again.
 */
#include "jov_view_chart/drawing/drawing_painting.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/renderer/dashed_line.h"

#include <QPainter>
#include <QPolygonF>

namespace kw {

QPen DrawingPainting::pen(const QColor& color, double width, Qt::PenCapStyle cap) {
  QPen pen(color, width);
  pen.setCapStyle(cap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

QColor DrawingPainting::faded(QColor color, double opacity) {
  // Scales the alpha the colour already has instead of replacing it: an alpha of 0.5 faded by 0.1
  // becomes 0.05.
  color.setAlphaF(float(color.alphaF() * opacity));
  return color;
}

void DrawingPainting::styledLine(QPainter& canvas, QPointF a, QPointF b, const QPen& pen, LineStyle style) {
  switch (style) {
    case LineStyle::solid:
      if (DrawingGeometry::length(b - a) <= 0.001) return;
      canvas.setPen(pen);
      canvas.drawLine(a, b);
      return;
    case LineStyle::dashed:
      return dashedLine(canvas, a, b, pen, 5, 5);
    case LineStyle::dotted:
      return dashedLine(canvas, a, b, pen, 1, 4);
  }
}

void DrawingPainting::dashedLine(QPainter& canvas, QPointF a, QPointF b, const QPen& pen, double dash, double gap) {
  if (DrawingGeometry::length(b - a) <= 0.001) return;
  DashedLine::draw(canvas, a, b, pen, dash, gap);
}

void DrawingPainting::fill(QPainter& canvas, const std::vector<QPointF>& corners, const QColor& color) {
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(color);
  // The corners must follow the outline in order, since neighbours are joined and the last is
  // closed to the first.
  canvas.drawPolygon(QPolygonF(QList<QPointF>(corners.begin(), corners.end())));
  canvas.setBrush(Qt::NoBrush);
}

void DrawingPainting::handle(QPainter& canvas, QPointF at, const QColor& color, double ringWidth) {
  handles(canvas, {at}, color, ringWidth);
}

void DrawingPainting::handles(QPainter& canvas, const std::vector<QPointF>& at, const QColor& color, double ringWidth) {
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(Qt::white);
  // All discs are painted before the first ring, so where handles overlap no disc hides another's
  // ring.
  for (const QPointF& point : at) canvas.drawEllipse(point, kHandleRadius, kHandleRadius);
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(QPen(color, ringWidth));
  for (const QPointF& point : at) canvas.drawEllipse(point, kHandleRadius, kHandleRadius);
}

}  // namespace kw
