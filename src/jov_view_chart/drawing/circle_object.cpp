#include "jov_view_chart/drawing/circle_object.h"

#include "jov_view_chart/drawing/corner_handles.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw {

std::optional<int> CircleObject::hitTestHandles(double index, double price, double, double priceTolerance,
                                                double) const {
  return CornerHandles::hit(start(), end(), index, price, priceTolerance);
}

void CircleObject::updateHandle(int handle, double index, double price) {
  ChartDataPoint s = start();
  ChartDataPoint e = end();
  CornerHandles::drag(s, e, handle, index, price);
  setAnchor(0, s);
  setAnchor(1, e);
}

bool CircleObject::hitTest(double index, double price) const {
  return CornerHandles::inside(start(), end(), index, price);
}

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
      for (int i = 1; i <= steps; ++i) piece.lineTo(oval.pointAtPercent(oval.percentAtLength(at + (to - at) * i / steps)));
      canvas.strokePath(piece, pen);
    }
  }
  finishPaint(canvas, toScreen);
}

void CircleObject::paintSelection(QPainter& canvas, const ToScreen& toScreen) {
  std::vector<QPointF> at;
  for (const ChartDataPoint& corner : CornerHandles::corners(start(), end())) {
    const std::optional<QPointF> point = this->canvas(corner, toScreen);
    if (!point) return;
    at.push_back(*point);
  }
  DrawingPainting::handles(canvas, at, color);
}

}  // namespace kw
