#include "jov_view_chart/renderer/price_axis_labels.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/math_utils.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kw {

PriceAxisLabelLayout PriceAxisLabels::layout(const ChartTextPainter& text, const QRectF& mainRect,
                                             const JovPriceBounds& bounds, const JovChartStyle& style,
                                             const StableAxisDecimals& stable) {
  PriceAxisLabelLayout result;
  result.columnWidth = style.priceAxisWidth;
  const double range = bounds.max - bounds.min;
  if (!(range > 0) || !std::isfinite(range) || !(mainRect.height() > 0)) return result;

  const double h =
      text.layout(MathUtils::groupedDecimal(style.pricePrecision, bounds.max), kFontSize, style.axisTextColor).height();
  const double usable = std::max(0.0, (mainRect.bottom() - kMargin - h / 2) - (mainRect.top() + kMargin + h / 2));
  // No more labels than ticks are collected (a pane over 9,200 px tall), so the count stays an int.
  const int count =
      usable > 0 ? static_cast<int>(std::clamp(std::ceil(usable / kSpacing) + 1, 2.0, double(kMaxTicks))) : 2;
  result.step = ChartAxisFormat::niceStepFloor(range / (count - 1));
  const int wanted = std::max(ChartAxisFormat::decimalsForStep(result.step), style.pricePrecision);
  result.decimals = stable ? stable(wanted) : wanted;

  const double first = std::ceil(bounds.max / result.step);
  const double lowest = std::floor(bounds.min / result.step) * result.step - result.step / 2;
  double widest = 0;
  for (int k = 0; k < kMaxTicks; ++k) {
    const double value = (first - k) * result.step;
    if (!(value >= lowest)) break;
    PriceAxisLabel label;
    label.value = value;
    label.text = ChartAxisFormat::formatAxisPrice(result.decimals, value);
    label.y = mainRect.top() + (bounds.max - value) / range * mainRect.height();
    widest = std::max(widest, text.layout(label.text, kFontSize, style.axisTextColor).width());
    result.labels.push_back(std::move(label));
  }
  result.columnWidth = std::max(style.priceAxisWidth, widest + 2 * kMargin);
  const double columnLeft =
      style.priceAxisAlignment == PriceAxisAlignment::left ? mainRect.left() - result.columnWidth : mainRect.right();
  result.textX = columnLeft + kMargin;

  // The first and the last tick are kept even when they crowd their neighbour.
  std::optional<double> lastDrawnY;
  for (size_t i = 0; i < result.labels.size(); ++i) {
    PriceAxisLabel& label = result.labels[i];
    if (!(label.y >= mainRect.top() + kMargin && label.y <= mainRect.bottom() - kMargin)) continue;
    const bool end = i == 0 || i + 1 == result.labels.size();
    if (!end && lastDrawnY && std::fabs(label.y - *lastDrawnY) < h + 2) continue;
    label.drawn = true;
    lastDrawnY = label.y;
  }
  return result;
}

double PriceAxisLabels::paint(QPainter& painter, const ChartTextPainter& text, const QRectF& mainRect,
                              const JovPriceBounds& bounds, const JovChartStyle& style,
                              const StableAxisDecimals& stable) {
  const PriceAxisLabelLayout laid = layout(text, mainRect, bounds, style, stable);
  if (style.priceAxisAlignment == PriceAxisAlignment::none) return laid.columnWidth;
  for (const PriceAxisLabel& label : laid.labels) {
    if (!label.drawn) continue;
    const ChartTextLayout line = text.layout(label.text, kFontSize, style.axisTextColor);
    ChartTextPainter::paint(painter, line, QPointF(laid.textX, label.y - line.height() / 2));
  }
  return laid.columnWidth;
}

}  // namespace kw
