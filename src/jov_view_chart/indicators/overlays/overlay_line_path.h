#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"

#include <QColor>
#include <QRectF>

#include <cmath>
#include <optional>
#include <vector>

class QPainter;

namespace kw {

// A finite factor above zero (band widths, steps).
inline bool isValidOverlayFactor(double factor) { return std::isfinite(factor) && factor > 0; }

// Strokes one series of a price-pane overlay. `series` is indexed by the
// candle's index in the full list when `held`, else by its position among
// the visible candles. Points more than one candle width outside `rect` lift
// the pen.
struct OverlayLinePath {
  using Series = std::vector<std::optional<double>>;

  struct Look {
    QColor color;
    double width = 1.2;
    // Absent values bridged (moving averages) or left as gaps.
    bool bridgeGaps = true;
    // A flat range puts the line at the pane's centre, else it divides by 1.
    bool centreFlatRange = true;
  };

  static void stroke(QPainter& painter, const QRectF& rect, const Series& series, bool held, qint64 startIndex,
                     qint64 visibleCount, double candleWidth, double scrollOffset, const JovPriceBounds& bounds,
                     const Look& look);
  // (max, min) over the present finite values; none without one.
  static std::optional<JovPriceBounds> boundsOf(const Series& series);
  static double yFor(const QRectF& rect, const JovPriceBounds& bounds, double value, bool centreFlatRange = true);
};

}  // namespace kw
