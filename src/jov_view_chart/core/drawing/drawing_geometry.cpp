#include "jov_view_chart/core/drawing/drawing_geometry.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {
constexpr double kHandleIndexTolerance = 3.0;
}

bool DrawingGeometry::usable(QPointF point) {
  return std::isfinite(point.x()) && std::isfinite(point.y()) && std::fabs(point.x()) <= kMaxCanvasCoordinate &&
         std::fabs(point.y()) <= kMaxCanvasCoordinate;
}

bool DrawingGeometry::usable(ChartDataPoint point) { return std::isfinite(point.index) && std::isfinite(point.price); }

std::optional<QPointF> DrawingGeometry::toCanvas(const ChartCoordinateMapper& mapper, ChartDataPoint point) {
  if (!usable(point)) return std::nullopt;
  const QPointF canvas = mapper.dataToScreen(point.index, point.price);
  if (!usable(canvas)) return std::nullopt;
  return canvas;
}

double DrawingGeometry::length(QPointF vector) { return std::hypot(vector.x(), vector.y()); }

QPointF DrawingGeometry::closestOnSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double squared = dot(d, d);
  if (squared <= 0.001) return a;
  return a + d * std::clamp(dot(p - a, d) / squared, 0.0, 1.0);
}

double DrawingGeometry::distanceToSegment(QPointF p, QPointF a, QPointF b) {
  return length(p - closestOnSegment(p, a, b));
}

bool DrawingGeometry::nearAnchor(double index, double price, ChartDataPoint anchor, double priceTolerance) {
  return std::fabs(index - anchor.index) <= kHandleIndexTolerance && std::fabs(price - anchor.price) <= priceTolerance;
}

int DrawingGeometry::nearerOfTwo(double index, double price, ChartDataPoint start, ChartDataPoint end) {
  const double toStart = std::hypot(index - start.index, price - start.price);
  const double toEnd = std::hypot(index - end.index, price - end.price);
  return toStart <= toEnd ? 0 : 1;
}

std::optional<int> DrawingGeometry::startOrEndHandle(double index, double price, ChartDataPoint start,
                                                     ChartDataPoint end, double priceTolerance) {
  const bool nearStart = nearAnchor(index, price, start, priceTolerance);
  const bool nearEnd = nearAnchor(index, price, end, priceTolerance);
  if (nearStart && nearEnd) return nearerOfTwo(index, price, start, end);
  if (nearStart) return 0;
  if (nearEnd) return 1;
  return std::nullopt;
}

}  // namespace kw
