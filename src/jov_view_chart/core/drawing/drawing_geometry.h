#pragma once

#include "jov_view_chart/core/chart_coordinate_mapper.h"

#include <QPointF>

#include <optional>

namespace kw {

// The pixel geometry the drawings share. Hits are measured in pixels on
// the canvas, never in price units: a fixed price tolerance is nothing on
// a BTC chart and the whole pane on a micro-priced one.
class DrawingGeometry {
 public:
  // How near the pointer must come to a line, in pixels.
  static constexpr double kHitDistance = 8.0;
  // Canvas points farther out than this are not drawn or hit: an anchor
  // at 1e9 candles would hand the raster engine coordinates it overflows on.
  static constexpr double kMaxCanvasCoordinate = 1e6;

  // Finite and within kMaxCanvasCoordinate.
  static bool usable(QPointF point);
  static bool usable(ChartDataPoint point);
  // The mapper's canvas point of a data point; none when it is not usable.
  static std::optional<QPointF> toCanvas(const ChartCoordinateMapper& mapper, ChartDataPoint point);

  static double length(QPointF vector);
  static double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }
  // The closest point of segment a-b to p; a itself when the segment is
  // shorter than about 0.03 px.
  static QPointF closestOnSegment(QPointF p, QPointF a, QPointF b);
  static double distanceToSegment(QPointF p, QPointF a, QPointF b);

  // Whether the data point lies within 3 candles and `priceTolerance` of
  // the anchor, bounds included.
  static bool nearAnchor(double index, double price, ChartDataPoint anchor, double priceTolerance);
  // Of two anchors both near: 1 when the start lies farther in raw data
  // units (or the distances do not compare), else 0, so a tie is the start.
  static int nearerOfTwo(double index, double price, ChartDataPoint start, ChartDataPoint end);
  // The two-anchor handle rule: the one that is near, the nearer of both.
  static std::optional<int> startOrEndHandle(double index, double price, ChartDataPoint start, ChartDataPoint end,
                                             double priceTolerance);
};

}  // namespace kw
