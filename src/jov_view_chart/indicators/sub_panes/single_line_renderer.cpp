/*
 * Keeps one indicator series for a candle list and turns it into bounds, a legend entry and a
 * stroked line. Subclasses supply the numbers through computeValues and the legend text through
 * badgeFor. updateData and paneBadges store the list and refresh the series; boundsForRange and
 * draw refresh it again, so a changed period takes effect without a new list.
 */
#include "jov_view_chart/indicators/sub_panes/single_line_renderer.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/indicators/indicator_line_path.h"
#include "jov_view_chart/indicators/indicator_period.h"
#include "jov_view_chart/indicators/indicator_series_extent.h"
#include "jov_view_chart/renderer/chart_paint.h"


#include <cmath>

namespace kw {

SingleLineRenderer::SingleLineRenderer(QString rendererType, QString displayName, int defaultPeriod)
    : IndicatorRenderer(std::move(rendererType), false, 80, std::nullopt, std::move(displayName)),
      period_(defaultPeriod) {}

bool SingleLineRenderer::setPeriod(int period) { return IndicatorPeriod::assign(period_, period); }

void SingleLineRenderer::updateData(const KLineList& candles) {
  candles_ = candles;
  ensureCache();
}

void SingleLineRenderer::markDirty() { cache_.invalidate(); }

void SingleLineRenderer::ensureCache() {
  // The period is part of the key, so setPeriod needs no invalidation of its own.
  if (!cache_.renew(candles_, false, {period_})) return;
  values_ = computeValues(*candles_, period_);
}

std::optional<JovPriceBounds> SingleLineRenderer::boundsOf(const Series& values, size_t begin, size_t end) {
  IndicatorSeriesExtent extent;
  for (size_t i = begin; i < end && i < values.size(); ++i) extent.take(values[i]);
  if (extent.empty()) return std::nullopt;
  const double range = extent.high - extent.low;
  // A flat series would give a scale of zero height: a lone value of 5 yields 6 and 4 instead.
  if (range == 0 || std::abs(range) < 1e-12) return JovPriceBounds{extent.high + 1, extent.low - 1};
  return JovPriceBounds{extent.high, extent.low};
}

std::optional<JovPriceBounds> SingleLineRenderer::boundsForRange(qint64 start, qint64 count) {
  ensureCache();
  const auto range = IndicatorSeriesExtent::range(start, count, values_.size());
  if (!range) return std::nullopt;
  return boundsOf(values_, range->first, range->second);
}

std::optional<JovPriceBounds> SingleLineRenderer::computeBounds(std::span<const KLineEntity> visibleCandles) {
  if (visibleCandles.empty()) return std::nullopt;
  // Works on the visible candles alone and leaves the cache untouched. A series that looks back
  // over earlier candles can therefore differ from the cached one that boundsForRange reads.
  const Series values = computeValues(visibleCandles, period_);
  return boundsOf(values, 0, values.size());
}

std::vector<IndicatorBadgeValue> SingleLineRenderer::paneBadges(const KLineList& candles, qint64 index, bool visible,
                                                                int pricePrecision) {
  updateData(candles);
  // The index is checked after the refresh, against the series of the list just handed over.
  if (values_.empty() || index < 0 || index >= qint64(values_.size())) return {};
  const QColor color = chartColorAtOpacity(lineColor_, visible ? 1.0 : kHiddenOpacity);
  return {badgeFor(values_[size_t(index)], color, pricePrecision)};
}

void SingleLineRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                              const JovPriceBounds& bounds, qint64 startIndex, double candleWidth,
                              double scrollOffset) {
  if (visibleCandles.empty()) return;
  const bool cached = candles_ && !candles_->empty();
  if (cached) ensureCache();
  // Before a list is stored, the line is computed from the visible candles. Entry 0 is then the
  // first visible candle, so the series is read from 0 while the x positions still start at
  // startIndex.
  const Series own = cached ? Series{} : computeValues(visibleCandles, period_);
  const double width = ChartCoordinateMapper::effectiveCandleWidth(candleWidth);
  const double offset = std::isfinite(scrollOffset) ? scrollOffset : 0.0;
  const IndicatorLine line{true, cached ? values_ : own, lineColor_};
  IndicatorLinePath::strokeLines(
      painter, std::span(&line, 1), visibleCandles.size(), cached ? startIndex : 0, startIndex, rect, width, offset,
      [&](double v) { return IndicatorLinePath::mapY(rect, bounds.max, bounds.min, v); }, kLineWidth);
}

}  // namespace kw
