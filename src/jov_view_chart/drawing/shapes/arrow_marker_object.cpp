#include "jov_view_chart/drawing/shapes/arrow_marker_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kw {

using G = DrawingGeometry;

double ArrowMarkerObject::headLength(double length) { return std::clamp(0.18 * length, 12.0, 24.0); }

std::optional<int> ArrowMarkerObject::hitTestHandles(double index, double price, double, double priceTolerance,
                                                     double) const {
  if (G::nearAnchor(index, price, start(), priceTolerance)) return 0;
  if (G::nearAnchor(index, price, end(), priceTolerance)) return 1;
  return std::nullopt;
}

bool ArrowMarkerObject::hitTest(double index, double price) const {
  const auto segment = mappedSegment();
  if (!segment || segment->first == segment->second) return false;
  return nearSegment(start(), end(), index, price);
}

void ArrowMarkerObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const std::optional<QPointF> tail = this->canvas(start(), toScreen);
  const std::optional<QPointF> tip = this->canvas(end(), toScreen);
  if (!tail || !tip) return;
  const QPointF s = *tail;
  const QPointF e = *tip;
  const double length = G::length(e - s);
  if (length < 1) return;
  canvas.setPen(DrawingPainting::pen(color, strokeWidth()));
  canvas.drawLine(s, e);
  const double h = headLength(length);
  const double theta = std::atan2(e.y() - s.y(), e.x() - s.x());
  for (double side : {-std::numbers::pi / 6, std::numbers::pi / 6}) {
    canvas.drawLine(e, e - h * QPointF(std::cos(theta + side), std::sin(theta + side)));
  }
  finishPaint(canvas, toScreen);
}

}  // namespace kw
