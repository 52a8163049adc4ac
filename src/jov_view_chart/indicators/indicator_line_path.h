#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QPainter;
class QPen;

namespace kw {

// One line's path built point by point: a lifted pen starts a new sub-path.
class IndicatorPenPath {
 public:
  void lift() { down_ = false; }
  void add(const QPointF& point) {
    if (down_) {
      path_.lineTo(point);
    } else {
      path_.moveTo(point);
    }
    down_ = true;
  }
  const QPainterPath& path() const { return path_; }

 private:
  QPainterPath path_;
  bool down_ = false;
};

// One of the lines a multi-line indicator strokes together.
struct IndicatorLine {
  bool shown;
  const std::vector<std::optional<double>>& series;
  QColor color;
};

// Geometry and stroking of the indicators' lines.
struct IndicatorLinePath {
  // The centre x of candle `index` (a scroll offset that is not finite
  // counts as 0).
  static double candleX(const QRectF& rect, qint64 index, double width, double scrollOffset);
  // A centre at most one candle width outside the pane: beyond that a line
  // breaks.
  static bool nearPane(const QRectF& rect, double x, double width) {
    return std::isfinite(x) && x >= rect.left() - width && x <= rect.right() + width;
  }
  // Strokes a path of straight segments with the painter's pen. A solid pen
  // wider than one pixel strokes each segment on its own: the raster engine
  // fills a whole wide polyline's outline an order of magnitude slower, and
  // square-capped segments meeting at a point cover its join.
  static void stroke(QPainter& painter, const QPainterPath& path);
  // Strokes a finished path, clipped to the pane, anti-aliased.
  static void drawClipped(QPainter& painter, const QRectF& rect, const QPainterPath& path, const QPen& pen);
  // y of a value on a pane spanning [minimum, maximum]: the middle for a range
  // of (nearly) zero, else top + height * (maximum - v) / range.
  static double mapY(const QRectF& rect, double maximum, double minimum, double value);
  // The pane value at y (clamped into the pane) for the crosshair's box;
  // none for a pane without height.
  static std::optional<double> valueAtY(const JovPriceBounds& bounds, const QRectF& paneRect, double y);
  // Strokes the shown lines in order, clipped to the pane, anti-aliased.
  // Series are indexed by firstIndex + j for visible position j (the whole
  // list's index, or the slice position when the series came from the
  // slice); candle centres lie at rect.left() + (startIndex + j -
  // scrollOffset) * width + width / 2. A centre more than one width outside
  // the pane lifts every pen; an absent or not-finite value, or an index
  // past a line's series, lifts that line's pen.
  static void strokeLines(QPainter& painter, std::span<const IndicatorLine> lines, size_t visibleCount,
                          qint64 firstIndex, qint64 startIndex, const QRectF& rect, double width,
                          double scrollOffset, const std::function<double(double)>& mapY, double lineWidth);
};

}  // namespace kw
