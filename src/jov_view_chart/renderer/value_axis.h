#pragma once

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/jov_price_bounds.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace kw {

class ChartTextPainter;

// One label of a sub pane's value axis.
struct ValueAxisLabel {
  double value = 0;
  QString text{};
  double top = 0;
  bool drawn = false;  // clear of the label before it (the first and last always)
};

// The value labels of the volume pane and of the indicator panes: two to
// five of them (one per 24 px), from the pane's top value down to its
// bottom one, in the price-axis column.
class ValueAxis {
 public:
  static constexpr double kFontSize = 10;
  static constexpr double kRowHeight = 24;
  static constexpr int kMinLabels = 2;
  static constexpr int kMaxLabels = 5;
  static constexpr int kMaxDerivedDecimals = 8;

  static int labelCount(double paneHeight);
  // The labels' x: 10 px into the price-axis column, after the pane or,
  // for a left axis, in the column before the plot; none for `none`.
  static std::optional<double> textX(const QRectF& pane, const JovChartStyle& style);

  // Volume texts (1.23K and the like) from the scale's top down to 0; the
  // scale is the volume pane's bounds (VolumeRenderer::computeBounds:
  // largest visible volume / 0.85), which the bars and the read-out share.
  // Nothing when the scale top or the pane height is not above 0.
  static std::vector<ValueAxisLabel> volumeLabels(const ChartTextPainter& text, const QRectF& pane,
                                                  const JovPriceBounds& scale, const JovChartStyle& style);
  // Fixed-point texts with the given decimals, else with the decimals of
  // the larger bound's magnitude (2 to 8); nothing for a flat range or a
  // pane without height.
  static std::vector<ValueAxisLabel> indicatorLabels(const ChartTextPainter& text, const QRectF& pane,
                                                     const JovPriceBounds& bounds, std::optional<int> decimals,
                                                     const JovChartStyle& style);

  static void paintVolume(QPainter& painter, const ChartTextPainter& text, const QRectF& pane,
                          const JovPriceBounds& scale, const JovChartStyle& style);
  static void paintIndicator(QPainter& painter, const ChartTextPainter& text, const QRectF& pane,
                             const JovPriceBounds& bounds, std::optional<int> decimals, const JovChartStyle& style);
};

}  // namespace kw
