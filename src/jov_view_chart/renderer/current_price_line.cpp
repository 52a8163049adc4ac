#include "jov_view_chart/renderer/current_price_line.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/math_utils.h"
#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/chart_text_painter.h"
#include "jov_view_chart/renderer/dashed_line.h"

#include <algorithm>
#include <cmath>

namespace kw {

std::optional<CurrentPriceLineLayout> CurrentPriceLine::layout(const ChartTextPainter& text, const QRectF& mainRect,
                                                               const JovPriceBounds& bounds, double columnWidth,
                                                               double currentPrice, const KLineEntity* lastVisible,
                                                               const JovChartStyle& style,
                                                               const StableAxisDecimals& stable) {
  const double range = bounds.max - bounds.min;
  if (!(range > 0) || !std::isfinite(range) || !std::isfinite(currentPrice)) return std::nullopt;
  const double y = mainRect.top() + mainRect.height() * (1 - (currentPrice - bounds.min) / range);
  if (!(y >= mainRect.top() && y <= mainRect.bottom())) return std::nullopt;

  CurrentPriceLineLayout result;
  result.y = y;
  // NaN compares false, so a candle without prices counts as falling.
  const bool rising = lastVisible && lastVisible->close >= lastVisible->open;
  result.color = rising ? style.upColor : style.downColor;
  const int wanted = ChartAxisFormat::resolvePriceDecimals(std::max(style.pricePrecision, 2), currentPrice);
  result.text = MathUtils::groupedDecimal(stable ? stable(wanted) : wanted, currentPrice);
  if (style.priceAxisAlignment != PriceAxisAlignment::none) {
    const ChartTextLayout laid = text.layout(result.text, kFontSize, Qt::white);
    result.pill = ChartLabelPill::besidePane(mainRect, style.priceAxisAlignment, columnWidth, laid.size, y, 4, false);
  }
  return result;
}

void CurrentPriceLine::paint(QPainter& painter, const ChartTextPainter& text, const QRectF& mainRect,
                             const JovPriceBounds& bounds, double columnWidth, double currentPrice,
                             const KLineEntity* lastVisible, const JovChartStyle& style,
                             const StableAxisDecimals& stable) {
  const std::optional<CurrentPriceLineLayout> laid =
      layout(text, mainRect, bounds, columnWidth, currentPrice, lastVisible, style, stable);
  if (!laid) return;
  DashedLine::draw(painter, QPointF(mainRect.left(), laid->y), QPointF(mainRect.right(), laid->y),
                   chartPen(laid->color, kLineWidth), kDash, kGap);
  if (laid->pill) laid->pill->paint(painter, laid->color, text.layout(laid->text, kFontSize, Qt::white));
}

}  // namespace kw
