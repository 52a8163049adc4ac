#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/renderer/chart_axis_format.h"
#include "jov_view_chart/renderer/chart_text_painter.h"

#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace kw {

struct JovChartStyle;

// One tick of the main pane's price labels.
struct PriceAxisLabel {
  double value = 0;
  QString text{};
  double y = 0;  // the text is centred on it
  // Inside the pane's 10 px margins and clear of the label before it.
  bool drawn = false;
};

struct PriceAxisLabelLayout {
  // The price-axis column's width: the style's axis width, or the widest
  // label + 20. The current-price and crosshair boxes are at least as wide.
  double columnWidth = 0;
  double textX = 0;
  double step = 0;
  int decimals = 0;
  std::vector<PriceAxisLabel> labels{};
};

// The price labels of the main pane: a readable step for about one label
// per 46 px, in the price-axis column beside the pane.
class PriceAxisLabels {
 public:
  static constexpr double kFontSize = 10;
  static constexpr double kMargin = 10;
  static constexpr double kSpacing = 46;
  static constexpr int kMaxTicks = 201;

  // An empty or flat range, or a pane without height, gives no labels and
  // the style's axis width.
  static PriceAxisLabelLayout layout(const ChartTextPainter& text, const QRectF& mainRect, const JovPriceBounds& bounds,
                                     const JovChartStyle& style, const StableAxisDecimals& stable);
  // Paints the drawn labels (none for an axis aligned `none`) and answers
  // the column width.
  static double paint(QPainter& painter, const ChartTextPainter& text, const QRectF& mainRect,
                      const JovPriceBounds& bounds, const JovChartStyle& style, const StableAxisDecimals& stable);
};

}  // namespace kw
