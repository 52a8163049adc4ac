#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"

#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <optional>
#include <span>
#include <vector>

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

// The path of one indicator line over the visible candles, as the sub-pane
// oscillators draw it: absent and not-finite values lift the pen, and a
// candle whose centre lies more than one candle width outside the pane lifts
// it and is skipped.
struct IndicatorLinePath {
  // `series` is indexed by firstIndex + j for visible position j (the whole
  // list's index, or the slice position when the series came from the slice);
  // candle centres are at rect.left() + (startIndex + j - scrollOffset) * width + width / 2.
  static QPainterPath build(const std::vector<std::optional<double>>& series, size_t visibleCount,
                            qint64 firstIndex, qint64 startIndex, const QRectF& rect, double width,
                            double scrollOffset, const std::function<double(double)>& mapY);
  // y of a value on a pane spanning [minimum, maximum]: the middle for a range
  // of (nearly) zero, else top + height * (maximum - v) / range.
  static double mapY(const QRectF& rect, double maximum, double minimum, double value);
  // The pane value at y (clamped into the pane) for the crosshair's box;
  // none for a pane without height.
  static std::optional<double> valueAtY(const JovPriceBounds& bounds, const QRectF& paneRect, double y);
};

}  // namespace kw
