/*
 * Draws the highest high, the lowest low and their midpoint over a trailing window of candles.
 * updateData holds the list, and ensureCache asks the gate whether the candles or the period call
 * for a new run of computeChannel. valuesAt and draw go through ensureCache before reading the
 * cached channel, so a new period takes effect at the next read. mainBadges takes in a list and
 * then formats what valuesAt returns. When the held list does not cover the view, draw computes
 * the channel from the visible candles alone.
 */
#include "jov_view_chart/indicators/overlays/don_chian_renderer.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/math_utils.h"
#include "jov_view_chart/indicators/indicator_line_path.h"
#include "jov_view_chart/indicators/indicator_period.h"
#include "jov_view_chart/indicators/indicator_value_text.h"
#include "jov_view_chart/indicators/sliding_window_extremes.h"
#include "jov_view_chart/renderer/chart_paint.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace kw {

DonChianRenderer::DonChianRenderer()
    : IndicatorRenderer(QString(indicator_kind::donChian), true, 0, std::nullopt, QStringLiteral("Donchian Channel")) {}

bool DonChianRenderer::setPeriod(int period) { return IndicatorPeriod::assign(period_, period); }

DonChianRenderer::Channel DonChianRenderer::computeChannel(std::span<const KLineEntity> candles, int period) {
  const size_t n = candles.size();
  // The window's extremes are taken as the pass goes, not stored.
  SlidingWindowExtremes::RunningHigh highs(period, n);
  SlidingWindowExtremes::RunningLow lows(period, n);
  Channel channel{Series(n), Series(n), Series(n)};
  for (size_t i = 0; i < n; ++i) {
    // Both windows take each candle, even one whose result is dropped below, so they stay in step
    // with i. With period 2, highs 5, 7, 6 and lows 3, 4, 2 give the last candle 7, 2 and a
    // midpoint of 4.5.
    const double upper = highs.next(i, candles[i].high);
    const double lower = lows.next(i, candles[i].low);
    // An infinite high or low would stretch the price pane without bound; it reads absent too.
    if (!std::isfinite(upper) || !std::isfinite(lower)) continue;
    channel.upper[i] = upper;
    channel.lower[i] = lower;
    channel.middle[i] = (upper + lower) / 2;
  }
  return channel;
}

void DonChianRenderer::updateData(const KLineList& candles) {
  candles_ = candles;
  ensureCache();
}

void DonChianRenderer::markDirty() { cache_.invalidate(); }

void DonChianRenderer::ensureCache() {
  // renew has to return false for a null list, because the next line dereferences candles_.
  if (!cache_.renew(candles_, false, {period_})) return;
  channel_ = computeChannel(*candles_, period_);
}

std::vector<DonchianValue> DonChianRenderer::valuesAt(qint64 index) {
  if (!candles_ || candles_->empty()) return {};
  ensureCache();
  if (index < 0 || index >= qint64(channel_.upper.size()) || index >= qint64(candles_->size())) return {};
  const size_t i = size_t(index);
  // The close sets the decimals for all three values. A midpoint can carry more than the prices
  // do: 10.5 and 10.2 give 10.35, which is cut to one decimal beside a close of 10.4.
  const int decimals = MathUtils::decimalPlacesForValue((*candles_)[i].close);
  return {{QStringLiteral("UP"), IndicatorValueText::cut(channel_.upper[i], decimals), upperColor_},
          {QStringLiteral("MB"), IndicatorValueText::cut(channel_.middle[i], decimals), middleColor_},
          {QStringLiteral("DN"), IndicatorValueText::cut(channel_.lower[i], decimals), lowerColor_}};
}

std::vector<IndicatorBadgeValue> DonChianRenderer::mainBadges(const KLineList& candles, qint64 index, bool visible,
                                                              int pricePrecision) {
  if (!candles || candles->empty()) return {};
  // Must come before valuesAt, which reads the held list; index then refers to the candles given
  // here.
  updateData(candles);
  const double opacity = visible ? 1.0 : kHiddenOpacity;
  std::vector<IndicatorBadgeValue> badges;
  for (const DonchianValue& value : valuesAt(index)) {
    badges.push_back({value.label + u' ' + IndicatorValueText::badge(value.value, pricePrecision),
                      chartColorAtOpacity(value.color, opacity)});
  }
  return badges;
}

void DonChianRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                            const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) {
  if (visibleCandles.empty() || !(rect.height() > 0)) return;
  const bool cached = candles_ && !candles_->empty() && startIndex >= 0 &&
                      qint64(candles_->size()) >= startIndex + qint64(visibleCandles.size());
  if (cached) ensureCache();
  const Channel own = cached ? Channel{} : computeChannel(visibleCandles, period_);
  const Channel& lines = cached ? channel_ : own;
  // Only the lookup depends on the source. With startIndex 50, the fourth visible candle reads
  // entry 53 of the cached channel or entry 3 of the local one, and is placed at 53 either way.
  const qint64 firstIndex = cached ? startIndex : 0;
  const double width = ChartCoordinateMapper::effectiveCandleWidth(candleWidth);
  const double offset = std::isfinite(scrollOffset) ? scrollOffset : 0.0;
  double range = bounds.max - bounds.min;
  // Keeps mapY from dividing by zero or infinity; with a flat range a value equal to max lands on
  // the top edge.
  if (range == 0 || std::abs(range) < 1e-12 || !std::isfinite(range)) range = 1;
  const auto mapY = [&](double v) { return rect.top() + (bounds.max - v) * (rect.bottom() - rect.top()) / range; };

  // The three lines share one pen: a candle missing any value breaks them all.
  IndicatorPenPath upper;
  IndicatorPenPath lower;
  IndicatorPenPath middle;
  for (size_t j = 0; j < visibleCandles.size(); ++j) {
    const qint64 index = firstIndex + qint64(j);
    const double x = IndicatorLinePath::candleX(rect, startIndex + qint64(j), width, offset);
    // The index is tested before the reads it guards.
    const bool inside = index >= 0 && index < qint64(lines.upper.size()) && lines.upper[size_t(index)] &&
                        lines.lower[size_t(index)] && lines.middle[size_t(index)] &&
                        IndicatorLinePath::nearPane(rect, x, width);
    if (!inside) {
      upper.lift();
      lower.lift();
      middle.lift();
      continue;
    }
    upper.add(QPointF(x, mapY(*lines.upper[size_t(index)])));
    lower.add(QPointF(x, mapY(*lines.lower[size_t(index)])));
    middle.add(QPointF(x, mapY(*lines.middle[size_t(index)])));
  }
  // Later lines cover earlier ones, so the middle colour shows where the lines coincide.
  for (const auto& [pen, color] : {std::pair{&upper, upperColor_}, {&lower, lowerColor_}, {&middle, middleColor_}}) {
    IndicatorLinePath::drawClipped(painter, rect, pen->path(), QPen(color, kLineWidth));
  }
}

}  // namespace kw
