#include "jov_view_chart/renderer/k_line_renderer.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/kline_style/area_renderer.h"
#include "jov_view_chart/kline_style/bars_renderer.h"
#include "jov_view_chart/kline_style/baseline_renderer.h"
#include "jov_view_chart/kline_style/candle_renderer.h"
#include "jov_view_chart/kline_style/hlc_area_renderer.h"
#include "jov_view_chart/kline_style/hollow_candle_renderer.h"
#include "jov_view_chart/kline_style/line_renderer.h"
#include "jov_view_chart/kline_style/step_line_renderer.h"
#include "jov_view_chart/kline_style/volume_candle_renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

bool KLineFrame::drawable() const {
  const double r = range();
  return rect.width() > 0 && rect.height() > 0 && std::isfinite(rect.width()) && std::isfinite(rect.height()) &&
         candleWidth > 0 && std::isfinite(candleWidth) && std::isfinite(scrollOffset) && r != 0 && std::isfinite(r);
}

double KLineFrame::directY(double price) const {
  return rect.top() + rect.height() * (1 - (price - priceRange.min) / range());
}

double KLineFrame::clampedY(double price) const {
  double y = directY(price);
  if (!std::isfinite(y)) y = rect.center().y();
  return std::clamp(y, rect.top(), rect.bottom());
}

std::optional<QPointF> KLineFrame::closePoint(qint64 i) const {
  const double close = candles[static_cast<size_t>(i)].close;
  if (!std::isfinite(close)) return std::nullopt;
  return QPointF(centerX(i), clampedY(close));
}

std::unique_ptr<KLineRenderer> KLineRenderer::forStyle(ChartStyle chartStyle, const JovChartStyle& style,
                                                       JovBarStyleResolver resolver) {
  switch (chartStyle) {
    case ChartStyle::bars:
      return std::make_unique<BarsRenderer>(style, std::move(resolver));
    case ChartStyle::candles:
      return std::make_unique<CandleRenderer>(style, std::move(resolver));
    case ChartStyle::hollowCandles:
      return std::make_unique<HollowCandleRenderer>(style, std::move(resolver));
    case ChartStyle::volumeCandles:
      return std::make_unique<VolumeCandleRenderer>(style, std::move(resolver));
    case ChartStyle::line:
    case ChartStyle::lineWithMarkers:  // drawn as the line; no markers
      return std::make_unique<LineRenderer>(style);
    case ChartStyle::stepLine:
      return std::make_unique<StepLineRenderer>(style);
    case ChartStyle::area:
      return std::make_unique<AreaRenderer>(style);
    case ChartStyle::hlcArea:
      return std::make_unique<HlcAreaRenderer>(style);
    case ChartStyle::baseline:
      return std::make_unique<BaselineRenderer>(style);
    case ChartStyle::columns:
    case ChartStyle::highLow:
    case ChartStyle::heikinAshi:
    case ChartStyle::renko:
    case ChartStyle::lineBreak:
    case ChartStyle::kagi:
      return nullptr;
  }
  return nullptr;
}

void KLineRenderer::drawEndDot(QPainter& painter, QPointF centre, QColor color) {
  if (!std::isfinite(centre.x()) || !std::isfinite(centre.y())) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(centre, kEndDotRadius, kEndDotRadius);
  painter.setBrush(Qt::NoBrush);
}

bool KLineRenderer::finiteCandle(const KLineEntity& candle) {
  return std::isfinite(candle.open) && std::isfinite(candle.high) && std::isfinite(candle.low) &&
         std::isfinite(candle.close);
}

}  // namespace kw
