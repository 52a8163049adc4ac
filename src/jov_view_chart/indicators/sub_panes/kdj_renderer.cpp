/*
 * Computes the three oscillator lines in one pass over the candles and serves them to the pane's
 * scale, legend, crosshair and painting. updateData stores the candle list, and the readers that
 * need the full series go through ensureCache first, so a changed period takes effect at the next
 * read. When only a visible slice is at hand, the lines are computed from that slice alone and
 * left out of the cache. The show flags filter the output; all three lines are computed
 * regardless.
 */
#include "jov_view_chart/indicators/sub_panes/kdj_renderer.h"

#include "foundation/number_format.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/indicators/indicator_line_path.h"
#include "jov_view_chart/indicators/indicator_period.h"
#include "jov_view_chart/indicators/indicator_series_extent.h"
#include "jov_view_chart/indicators/sliding_window_extremes.h"
#include "jov_view_chart/renderer/chart_paint.h"


#include <algorithm>
#include <cmath>

namespace kw {
namespace {

std::optional<double> finite(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

KDJRenderer::KDJRenderer()
    : IndicatorRenderer(QString(indicator_kind::kdj), false, 80, std::nullopt, QStringLiteral("Stochastic KDJ")) {}

bool KDJRenderer::setPeriod(int period) { return IndicatorPeriod::assign(period_, period); }
bool KDJRenderer::setMa1(int period) { return IndicatorPeriod::assign(ma1_, period); }
bool KDJRenderer::setMa2(int period) { return IndicatorPeriod::assign(ma2_, period); }

KDJRenderer::Lines KDJRenderer::computeLines(std::span<const KLineEntity> candles, int period, int ma1, int ma2) {
  const size_t n = candles.size();
  Lines lines{Series(n), Series(n), Series(n)};
  if (n == 0) return lines;
  // The window's extremes are taken as the pass goes, not stored.
  SlidingWindowExtremes::RunningHigh highs(period, n);
  SlidingWindowExtremes::RunningLow lows(period, n);
  // A smoothing length below 1 counts as 1, which keeps the divisor above zero and makes the line
  // equal its input.
  const double m1 = std::max(ma1, 1);
  const double m2 = std::max(ma2, 1);
  double k = 50;
  double d = 50;
  for (size_t i = 0; i < n; ++i) {
    const double highest = highs.next(i, candles[i].high);
    const double lowest = lows.next(i, candles[i].low);
    const double span = highest - lowest;
    // A flat window has no position to measure, so it reads as the midpoint 50 instead of dividing
    // by zero.
    const double rsv = span == 0 || std::abs(span) < 1e-12 ? 50.0 : (candles[i].close - lowest) / span * 100;
    // With lengths of 3 and a first raw value of 80, k = (50 * 2 + 80) / 3 = 60, d = (50 * 2 + 60)
    // / 3 = 53.33 and j = 180 - 106.67 = 73.33.
    k = (k * (m1 - 1) + rsv) / m1;
    d = (d * (m2 - 1) + k) / m2;
    // Only the stored entry becomes absent: k and d carry a NaN forward, so a NaN close blanks
    // this candle and every later one.
    lines.k[i] = finite(k);
    lines.d[i] = finite(d);
    lines.j[i] = finite(3 * k - 2 * d);
  }
  return lines;
}

void KDJRenderer::updateData(const KLineList& candles) {
  candles_ = candles;
  ensureCache();
}

void KDJRenderer::markDirty() { cache_.invalidate(); }

void KDJRenderer::ensureCache() {
  // The periods are part of the key, so the setters need not invalidate anything; colours and show
  // flags stay out because they do not alter the series.
  if (!cache_.renew(candles_, false, {period_, ma1_, ma2_})) return;
  lines_ = computeLines(*candles_, period_, ma1_, ma2_);
}

std::optional<JovPriceBounds> KDJRenderer::boundsOf(const Lines& lines, size_t begin, size_t end) const {
  IndicatorSeriesExtent extent;
  for (size_t i = begin; i < end && i < lines.k.size(); ++i) {
    if (showK_) extent.take(lines.k[i]);
    if (showD_) extent.take(lines.d[i]);
    if (showJ_) extent.take(lines.j[i]);
  }
  if (extent.empty()) return std::nullopt;
  // J can leave 0 to 100, so the scale grows with it: an extent of -12 to 95 gives a maximum of
  // 100 and a minimum of -12.
  return JovPriceBounds{std::max(extent.high, 100.0), std::min(extent.low, 0.0)};
}

std::optional<JovPriceBounds> KDJRenderer::boundsForRange(qint64 start, qint64 count) {
  ensureCache();
  const auto range = IndicatorSeriesExtent::range(start, count, lines_.k.size());
  if (!range) return std::nullopt;
  return boundsOf(lines_, range->first, range->second);
}

std::optional<JovPriceBounds> KDJRenderer::computeBounds(std::span<const KLineEntity> visibleCandles) {
  if (visibleCandles.empty()) return std::nullopt;
  // The smoothing restarts from 50 at the first visible candle, so these bounds can differ from
  // those boundsForRange takes from the full series.
  return boundsOf(computeLines(visibleCandles, period_, ma1_, ma2_), 0, visibleCandles.size());
}

std::optional<KDJPoint> KDJRenderer::valuesAt(qint64 index) {
  if (!candles_ || candles_->empty()) return std::nullopt;
  ensureCache();
  if (index < 0 || index >= qint64(lines_.k.size())) return std::nullopt;
  const size_t i = size_t(index);
  return KDJPoint{lines_.k[i], lines_.d[i], lines_.j[i]};
}

std::vector<IndicatorBadgeValue> KDJRenderer::paneBadges(const KLineList& candles, qint64 index, bool visible, int) {
  // The list is stored first so that the index is looked up in the caller's candles, not in an
  // earlier list.
  updateData(candles);
  const std::optional<KDJPoint> point = valuesAt(index);
  if (!point) return {};
  // A hidden pane keeps its badges and only fades their colours.
  const double opacity = visible ? 1.0 : kHiddenOpacity;
  std::vector<IndicatorBadgeValue> badges;
  const auto add = [&](bool shown, QChar name, const std::optional<double>& value, QColor color) {
    if (!shown) return;
    const QString text = value ? num::toStringAsFixed(*value, 2) : QStringLiteral("--");
    badges.push_back({QString(name) + u' ' + text, chartColorAtOpacity(color, opacity)});
  };
  add(showK_, u'K', point->k, kColor_);
  add(showD_, u'D', point->d, dColor_);
  add(showJ_, u'J', point->j, jColor_);
  return badges;
}

std::optional<IndicatorCrosshairValue> KDJRenderer::crosshairValue(int, const JovPriceBounds& bounds,
                                                                   const QRectF& paneRect, double y) const {
  const std::optional<double> value = IndicatorLinePath::valueAtY(bounds, paneRect, y);
  if (!value) return std::nullopt;
  return IndicatorCrosshairValue{num::toStringAsFixed(*value, 2)};
}

void KDJRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                       const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) {
  if (visibleCandles.empty()) return;
  const bool cached = candles_ && !candles_->empty();
  if (cached) ensureCache();
  // Declared outside the choice below because lines may refer to it until the strokes are done.
  const Lines own = cached ? Lines{} : computeLines(visibleCandles, period_, ma1_, ma2_);
  const Lines& lines = cached ? lines_ : own;
  // The position of the first visible candle within the chosen series: the cached one spans the
  // full list, while the local one begins at the slice.
  const qint64 firstIndex = cached ? startIndex : 0;
  const double width = ChartCoordinateMapper::effectiveCandleWidth(candleWidth);
  const double offset = std::isfinite(scrollOffset) ? scrollOffset : 0.0;
  const auto mapY = [&](double v) { return IndicatorLinePath::mapY(rect, bounds.max, bounds.min, v); };
  const IndicatorLine drawn[] = {{showK_, lines.k, kColor_}, {showD_, lines.d, dColor_}, {showJ_, lines.j, jColor_}};
  IndicatorLinePath::strokeLines(painter, drawn, visibleCandles.size(), firstIndex, startIndex, rect, width, offset,
                                 mapY, kLineWidth);
}

}  // namespace kw
