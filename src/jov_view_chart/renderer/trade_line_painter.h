#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/jov_trade_line.h"

#include <QColor>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace kw {

// One line to paint. During a drag the dragged line appears twice: as it
// was (dragOrigin) and at the preview price (dragPreview).
struct TradeLinePaintState {
  JovTradeLine line{};
  bool dragOrigin = false;
  bool dragPreview = false;

  bool operator==(const TradeLinePaintState&) const = default;
};

// The account's order and position lines across the main pane. Their
// label pills are the chart view's; only the lines are painted here.
class TradeLinePainter {
 public:
  static constexpr double kLineWidth = 1;
  static constexpr double kDashedDash = 6;
  static constexpr double kDottedDash = 1.4;
  static constexpr double kGap = 4;
  // A flat range counts as this wide.
  static constexpr double kFlatRange = 1e-9;

  // The lines in order, the dragged one as its origin and its preview when
  // index, origin and preview price are all given; lines that are hidden or
  // whose price is not finite are left out.
  static std::vector<TradeLinePaintState> activeTradeLines(const std::vector<JovTradeLine>& lines,
                                                           std::optional<int> draggingIndex,
                                                           const std::optional<JovTradeLine>& draggingOrigin,
                                                           std::optional<double> previewPrice);
  // The line's colour with its alpha scaled by the opacity (clamped to
  // [0, 1], NaN as 1).
  static QColor lineColor(const JovTradeLine& line);
  // y of the price in the main rectangle; none outside it.
  static std::optional<double> lineY(const QRectF& mainRect, const JovPriceBounds& bounds, double price);

  // Nothing for a main rectangle without height.
  static void paint(QPainter& painter, const QRectF& mainRect, const JovPriceBounds& bounds,
                    const std::vector<TradeLinePaintState>& states);
};

}  // namespace kw
