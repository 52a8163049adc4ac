/*
 * Draws and hit-tests lines that go on beyond their two anchors, one class forwards only and the
 * other both ways. Both work on the mapped segment and share two helpers: edgeCrossings says how
 * far a line must run to reach the chart's edges, and lineDistance measures the pointer's distance
 * for hitTest. Without a mapped segment nothing is drawn or hit.
 */
#include "jov_view_chart/drawing/lines/ray_line_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kw {

namespace {

using G = DrawingGeometry;

// Parameters u at which origin + d·u meets the rectangle's four lines.
std::vector<double> edgeCrossings(const QRectF& rect, QPointF origin, QPointF d) {
  // Yields four values for a slanted line and two for one parallel to an axis. With edges at 0 and
  // 400, origin 100 and d 50, the values are -2 and 6.
  std::vector<double> out;
  if (std::fabs(d.x()) > 1e-9) {
    out.push_back((rect.left() - origin.x()) / d.x());
    out.push_back((rect.right() - origin.x()) / d.x());
  }
  if (std::fabs(d.y()) > 1e-9) {
    out.push_back((rect.top() - origin.y()) / d.y());
    out.push_back((rect.bottom() - origin.y()) / d.y());
  }
  return out;
}

// Distance of p from the line s + d·u, u limited below by `least` (or not).
std::optional<double> lineDistance(QPointF p, QPointF s, QPointF e, bool ray) {
  const QPointF d = e - s;
  if (G::length(d) < 0.000001) return G::length(p - s);
  const double u = G::dot(p - s, d) / G::dot(d, d);
  // The only empty result, and only for a ray: the foot of the perpendicular lies behind the
  // start.
  if (ray && u < 0) return std::nullopt;
  return G::length(p - (s + d * u));
}

}  // namespace

bool RayLineObject::hitTest(double index, double price) const {
  const auto segment = mappedSegment();
  const std::optional<QPointF> p = mapped({index, price});
  if (!segment || !p) return false;
  const std::optional<double> distance = lineDistance(*p, segment->first, segment->second, true);
  return distance && *distance <= G::kHitDistance;
}

void RayLineObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const auto segment = mappedSegment();
  if (!segment) return;
  const auto [s, e] = *segment;
  QPointF d = e - s;
  // Ends that coincide on screen give no direction, so the ray runs horizontally to the right.
  if (G::length(d) < 0.001) d = QPointF(1, 0);
  const QPen pen = DrawingPainting::pen(color, strokeWidth());
  DrawingPainting::styledLine(canvas, s, e, pen, lineStyle);
  // Measured from the end, not the start, because the segment itself is already drawn; the
  // smallest value left is the first edge line ahead.
  std::vector<double> ahead = edgeCrossings(mapper()->chartRect(), e, d);
  std::erase_if(ahead, [](double u) { return u < 0; });
  // Pointing away from the chart: no prolongation and no handles.
  if (ahead.empty()) return;
  DrawingPainting::styledLine(canvas, e, e + d * *std::min_element(ahead.begin(), ahead.end()), pen, lineStyle);
  finishPaint(canvas, toScreen);
}

bool ExtendedLineObject::hitTest(double index, double price) const {
  const auto segment = mappedSegment();
  const std::optional<QPointF> p = mapped({index, price});
  if (!segment || !p) return false;
  // May be dereferenced unchecked, since lineDistance has a value whenever its ray flag is false.
  return *lineDistance(*p, segment->first, segment->second, false) <= G::kHitDistance;
}

void ExtendedLineObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const auto segment = mappedSegment();
  if (!segment) return;
  const auto [s, e] = *segment;
  const QPen pen = DrawingPainting::pen(color, strokeWidth(), Qt::FlatCap);
  const QPointF d = e - s;
  if (G::length(d) < 0.000001) {
    canvas.setPen(QPen(color, 1));
    canvas.drawLine(s, s + QPointF(1, 0));
    return;
  }
  const std::vector<double> crossings = edgeCrossings(mapper()->chartRect(), s, d);
  if (crossings.empty()) return;
  // The outermost crossings of all edge lines are used, so the drawn piece spans the whole chart
  // and, when slanted, can run past it. Crossings -2, 6, -1 and 3 give a line from -2 to 6.
  const auto [least, most] = std::minmax_element(crossings.begin(), crossings.end());
  const QPointF from = s + d * *least;
  const QPointF to = s + d * *most;
  if (G::length(to - from) <= 0.001) return;
  DrawingPainting::styledLine(canvas, from, to, pen, lineStyle);
  finishPaint(canvas, toScreen);
}

}  // namespace kw
