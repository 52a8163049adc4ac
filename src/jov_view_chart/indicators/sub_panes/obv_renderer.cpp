/*
 * Accumulates volume signed by the direction of the close, averages that total in two ways and
 * feeds badges, bounds and line drawing from the result. updateData stores the list and
 * ensureCache refills lines_ when the list key or a period changes. valuesAt takes no list, so
 * updateData has to come first, as paneBadges does. Without a stored list, draw computes from the
 * visible candles, and computeBounds does so for any slice; both totals then start at 0 on the
 * first visible candle.
 */
#include "jov_view_chart/indicators/sub_panes/obv_renderer.h"

#include "foundation/number_format.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/indicators/indicator_averages.h"
#include "jov_view_chart/indicators/indicator_line_path.h"
#include "jov_view_chart/indicators/indicator_period.h"
#include "jov_view_chart/indicators/indicator_series_extent.h"
#include "jov_view_chart/renderer/chart_paint.h"


#include <cmath>

namespace kw {

OBVRenderer::OBVRenderer()
    : IndicatorRenderer(QString(indicator_kind::obv), false, 80, std::nullopt, QStringLiteral("On Balance Volume")) {}

// Both periods belong to the cache key, so a change reaches lines_ at the next ensureCache.
bool OBVRenderer::setMaPeriod(int period) { return IndicatorPeriod::assign(maPeriod_, period); }
bool OBVRenderer::setEmaPeriod(int period) { return IndicatorPeriod::assign(emaPeriod_, period); }

namespace {

// The running total after one more candle: its volume added on a rise of the
// close, taken off on a fall. A volume that is not finite counts as 0, and a
// NaN change (a close that is not finite) compares false both ways and
// carries the total.
double obvAfter(double total, const KLineEntity& previous, const KLineEntity& candle) {
  const double change = candle.close - previous.close;
  const double volume = std::isfinite(candle.volume) ? candle.volume : 0.0;
  // A change below 1e-12 counts as flat; otherwise a rounding residue in the close would move the
  // total by a whole candle's volume.
  if (!(change == 0 || std::abs(change) < 1e-12)) {
    if (change > 0) total += volume;
    if (change < 0) total -= volume;
  }
  return total;
}

}  // namespace

// The first candle has no predecessor, so its volume is not counted. Closes 10, 11, 11, 9 with
// volumes 5, 3, 4, 2 give 0, 3, 3, 1.
OBVRenderer::Series OBVRenderer::computeObv(std::span<const KLineEntity> candles) {
  Series out(candles.size());
  if (candles.empty()) return out;
  out[0] = 0.0;
  double total = 0;
  for (size_t i = 1; i < candles.size(); ++i) out[i] = total = obvAfter(total, candles[i - 1], candles[i]);
  return out;
}

OBVRenderer::Lines OBVRenderer::computeLines(std::span<const KLineEntity> candles, int maPeriod, int emaPeriod) {
  // One pass: the total and both of its averages, each entry as
  // IndicatorAverages::sma and smaSeededEma over the whole total give it.
  const size_t n = candles.size();
  Lines lines{Series(n), Series(n), Series(n)};
  IndicatorAverages::RunningSma sma(maPeriod);
  IndicatorAverages::SeededEma ema(emaPeriod);
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) total = obvAfter(total, candles[i - 1], candles[i]);
    // The total must be stored before sma.next, which is handed the series and a position instead
    // of the value.
    lines.obv[i] = total;
    const double mean = sma.next(lines.obv, i);
    if (!std::isnan(mean)) lines.ma[i] = mean;
    const double average = ema.next(total);
    // NaN marks an average that is not available yet and becomes an absent entry; with an EMA
    // period of 7 the first six entries stay empty.
    if (!std::isnan(average)) lines.ema[i] = average;
  }
  return lines;
}

void OBVRenderer::updateData(const KLineList& candles) {
  candles_ = candles;
  ensureCache();
}

void OBVRenderer::markDirty() { cache_.invalidate(); }

void OBVRenderer::ensureCache() {
  // The true puts volume into the key: a live candle can gain volume while its close stands still,
  // and that changes the total. The show flags are left out because both averages are computed
  // regardless.
  if (!cache_.renew(candles_, true, {maPeriod_, emaPeriod_})) return;
  lines_ = computeLines(*candles_, maPeriod_, emaPeriod_);
}

std::optional<OBVPoint> OBVRenderer::valuesAt(qint64 index) {
  if (!candles_ || candles_->empty()) return std::nullopt;
  // Refreshing here picks up a period changed since updateData, so the point matches the current
  // settings.
  ensureCache();
  if (index < 0 || index >= qint64(lines_.obv.size())) return std::nullopt;
  const size_t i = size_t(index);
  return OBVPoint{lines_.obv[i], i < lines_.ma.size() ? lines_.ma[i] : std::nullopt,
                  i < lines_.ema.size() ? lines_.ema[i] : std::nullopt};
}

std::vector<IndicatorBadgeValue> OBVRenderer::paneBadges(const KLineList& candles, qint64 index, bool visible, int) {
  // The list goes in first because valuesAt reads candles_. The price precision is ignored, as
  // these values are volumes and not prices.
  updateData(candles);
  const std::optional<OBVPoint> point = valuesAt(index);
  if (!point) return {};
  const double opacity = visible ? 1.0 : kHiddenOpacity;
  std::vector<IndicatorBadgeValue> badges;
  const auto add = [&](bool shown, const QString& prefix, const std::optional<double>& value, QColor color) {
    // An average still warming up gets no badge at all, not a placeholder.
    if (shown && value) badges.push_back({prefix + num::toStringAsFixed(*value, 2), chartColorAtOpacity(color, opacity)});
  };
  add(true, QString(), point->obv, obvColor_);
  add(showMA_, QStringLiteral("MA "), point->ma, maColor_);
  add(showEMA_, QStringLiteral("EMA "), point->ema, emaColor_);
  return badges;
}

std::optional<JovPriceBounds> OBVRenderer::boundsOf(const Lines& lines, size_t begin, size_t end) const {
  IndicatorSeriesExtent extent;
  for (size_t i = begin; i < end; ++i) {
    if (i < lines.obv.size()) extent.take(lines.obv[i]);
    if (showMA_ && i < lines.ma.size()) extent.take(lines.ma[i]);
    if (showEMA_ && i < lines.ema.size()) extent.take(lines.ema[i]);
  }
  // high and low are read after this test, since an extent that took no value has no range to
  // widen.
  if (extent.empty()) return std::nullopt;
  const double range = extent.high - extent.low;
  // The margin keeps the curve off the pane edges and gives a flat one some height. Values from
  // 200 to 1000 have a range of 800 and a margin of 40, so the bounds become 1040 and 160; a total
  // that stays at 0 gets 1 and -1.
  const double margin = range == 0 || std::abs(range) < 1e-12 ? 1.0 : range * kMargin;
  return JovPriceBounds{extent.high + margin, extent.low - margin};
}

std::optional<JovPriceBounds> OBVRenderer::boundsForRange(qint64 start, qint64 count) {
  ensureCache();
  const auto range = IndicatorSeriesExtent::range(start, count, lines_.obv.size());
  if (!range) return std::nullopt;
  return boundsOf(lines_, range->first, range->second);
}

// The total restarts at 0 on the slice's first candle, so these bounds can be shifted against
// those of boundsForRange, which carry the volume accumulated earlier.
std::optional<JovPriceBounds> OBVRenderer::computeBounds(std::span<const KLineEntity> visibleCandles) {
  if (visibleCandles.empty()) return std::nullopt;
  return boundsOf(computeLines(visibleCandles, maPeriod_, emaPeriod_), 0, visibleCandles.size());
}

void OBVRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                       const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) {
  if (visibleCandles.empty()) return;
  // The choice rests on the stored list, and ensureCache runs before lines_ is used so that
  // changed periods show at once.
  const bool cached = candles_ && !candles_->empty();
  if (cached) ensureCache();
  const Lines own = cached ? Lines{} : computeLines(visibleCandles, maPeriod_, emaPeriod_);
  const Lines& lines = cached ? lines_ : own;
  // Series entries are looked up from firstIndex, which is 0 for series computed from the slice,
  // while startIndex still gives the chart position.
  const qint64 firstIndex = cached ? startIndex : 0;
  const double width = ChartCoordinateMapper::effectiveCandleWidth(candleWidth);
  // A NaN or infinite scroll offset would spoil every x position, so it counts as no scroll.
  const double offset = std::isfinite(scrollOffset) ? scrollOffset : 0.0;
  const auto mapY = [&](double v) { return IndicatorLinePath::mapY(rect, bounds.max, bounds.min, v); };
  // Hidden averages are passed with a false flag instead of being left out, so the array keeps a
  // fixed shape.
  const IndicatorLine drawn[] = {{true, lines.obv, obvColor_}, {showMA_, lines.ma, maColor_}, {showEMA_, lines.ema, emaColor_}};
  IndicatorLinePath::strokeLines(painter, drawn, visibleCandles.size(), firstIndex, startIndex, rect, width, offset,
                                 mapY, kLineWidth);
}

}  // namespace kw
