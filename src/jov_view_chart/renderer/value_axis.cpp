#include "jov_view_chart/renderer/value_axis.h"

#include "foundation/number_format.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/renderer/chart_axis_format.h"
#include "jov_view_chart/renderer/chart_text_painter.h"

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr double kTextInset = 10;

// Tops from the fraction of the pane above each value, kept inside the pane;
// a label nearer than its height + 2 to the last one kept is left out.
void place(std::vector<ValueAxisLabel>& labels, const std::vector<double>& fractions, const QRectF& pane,
           double height) {
  std::optional<double> lastTop;
  for (size_t i = 0; i < labels.size(); ++i) {
    ValueAxisLabel& label = labels[i];
    label.top = std::clamp(pane.top() + fractions[i] * pane.height() - height / 2, pane.top(),
                           std::max(pane.top(), pane.bottom() - height));
    const bool end = i == 0 || i + 1 == labels.size();
    if (!end && lastTop && std::fabs(label.top - *lastTop) < height + 2) continue;
    label.drawn = true;
    lastTop = label.top;
  }
}

void paintLabels(QPainter& painter, const ChartTextPainter& text, const std::vector<ValueAxisLabel>& labels,
                 const QRectF& pane, const JovChartStyle& style) {
  const std::optional<double> x = ValueAxis::textX(pane, style);
  if (!x) return;
  for (const ValueAxisLabel& label : labels) {
    if (!label.drawn) continue;
    ChartTextPainter::paint(painter, text.layout(label.text, ValueAxis::kFontSize, style.axisTextColor),
                            QPointF(*x, label.top));
  }
}

}  // namespace

int ValueAxis::labelCount(double paneHeight) {
  const double rows = std::isfinite(paneHeight) ? std::floor(paneHeight / kRowHeight) : 0;
  return static_cast<int>(std::clamp(rows, double(kMinLabels), double(kMaxLabels)));
}

std::optional<double> ValueAxis::textX(const QRectF& pane, const JovChartStyle& style) {
  switch (style.priceAxisAlignment) {
    case PriceAxisAlignment::right:
      return pane.right() + kTextInset;
    case PriceAxisAlignment::left:
      // The column spans from the view's left edge to the plot's.
      return pane.left() - std::min(style.priceAxisWidth, std::max(pane.left(), 0.0)) + kTextInset;
    case PriceAxisAlignment::none:
      break;
  }
  return std::nullopt;
}

std::vector<ValueAxisLabel> ValueAxis::volumeLabels(const ChartTextPainter& text, const QRectF& pane,
                                                    const JovPriceBounds& scale, const JovChartStyle& style) {
  std::vector<ValueAxisLabel> labels;
  const double top = scale.max;
  if (!(top > 0) || !std::isfinite(top) || !(pane.height() > 0)) return labels;
  const int n = labelCount(pane.height());
  std::vector<double> fractions;
  for (int i = 0; i < n; ++i) {
    const double value = (1 - double(i) / (n - 1)) * top;
    labels.push_back({value, VolumeRenderer::formatVolumeValue(value)});
    fractions.push_back(1 - value / top);
  }
  place(labels, fractions, pane, text.layout(labels.front().text, kFontSize, style.axisTextColor).height());
  return labels;
}

std::vector<ValueAxisLabel> ValueAxis::indicatorLabels(const ChartTextPainter& text, const QRectF& pane,
                                                       const JovPriceBounds& bounds, std::optional<int> decimals,
                                                       const JovChartStyle& style) {
  std::vector<ValueAxisLabel> labels;
  const double range = bounds.max - bounds.min;
  if (!(range > 0) || !std::isfinite(range) || !(pane.height() > 0)) return labels;
  const int n = labelCount(pane.height());
  const int shown = decimals.value_or(ChartAxisFormat::resolvePriceDecimals(
      2, std::max(std::fabs(bounds.max), std::fabs(bounds.min)), kMaxDerivedDecimals));
  std::vector<double> fractions;
  for (int i = 0; i < n; ++i) {
    const double fraction = double(i) / (n - 1);
    const double value = bounds.max - fraction * range;
    labels.push_back({value, num::toStringAsFixed(value, std::clamp(shown, 0, 20))});
    fractions.push_back(fraction);
  }
  place(labels, fractions, pane, text.layout(labels.front().text, kFontSize, style.axisTextColor).height());
  return labels;
}

void ValueAxis::paintVolume(QPainter& painter, const ChartTextPainter& text, const QRectF& pane,
                            const JovPriceBounds& scale, const JovChartStyle& style) {
  paintLabels(painter, text, volumeLabels(text, pane, scale, style), pane, style);
}

void ValueAxis::paintIndicator(QPainter& painter, const ChartTextPainter& text, const QRectF& pane,
                               const JovPriceBounds& bounds, std::optional<int> decimals, const JovChartStyle& style) {
  paintLabels(painter, text, indicatorLabels(text, pane, bounds, decimals, style), pane, style);
}

}  // namespace kw
