#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/renderer/chart_axis_format.h"
#include "jov_view_chart/renderer/chart_label_pill.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace kw {

class ChartTextPainter;
struct JovChartStyle;

// Where the current-price line and its box go in one frame.
struct CurrentPriceLineLayout {
  double y = 0;
  QColor color{};  // up when the last visible candle rose, else down
  QString text{};
  // Absent for an axis aligned `none`: the line alone is drawn.
  std::optional<ChartLabelPill> pill{};
};

// The dashed line at the symbol's latest price across the main pane, with
// the price in a box of the line's colour in the price-axis column.
class CurrentPriceLine {
 public:
  static constexpr double kDash = 0.8;
  static constexpr double kGap = 4;
  static constexpr double kLineWidth = 0.8;
  static constexpr double kFontSize = 10;

  // None when the range is empty or flat, or the price lies outside the
  // pane. lastVisible is the last visible candle (none: the down colour).
  static std::optional<CurrentPriceLineLayout> layout(const ChartTextPainter& text, const QRectF& mainRect,
                                                      const JovPriceBounds& bounds, double columnWidth,
                                                      double currentPrice, const KLineEntity* lastVisible,
                                                      const JovChartStyle& style, const StableAxisDecimals& stable);
  static void paint(QPainter& painter, const ChartTextPainter& text, const QRectF& mainRect,
                    const JovPriceBounds& bounds, double columnWidth, double currentPrice,
                    const KLineEntity* lastVisible, const JovChartStyle& style, const StableAxisDecimals& stable);
};

}  // namespace kw
