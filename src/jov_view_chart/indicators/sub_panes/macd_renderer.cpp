/*
 * Computes the DIF, DEA and histogram series for a candle list and serves bounds, badges,
 * crosshair labels and painting from one cached copy. updateData stores the list, then ensureCache
 * rebuilds lines_ through computeLines when the cache gate reports a changed key. Methods that
 * read the series call ensureCache first, so a setter merely changes its field and the next reader
 * picks it up. computeBounds and draw can also work from the visible candles alone, with averages
 * that then start at the first visible candle. Show flags and colours are applied on use and stay
 * out of the key.
 */
#include "jov_view_chart/indicators/sub_panes/macd_renderer.h"

#include "foundation/number_format.h"
#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/math_utils.h"
#include "jov_view_chart/indicators/indicator_averages.h"
#include "jov_view_chart/indicators/indicator_line_path.h"
#include "jov_view_chart/indicators/indicator_period.h"
#include "jov_view_chart/indicators/indicator_series_extent.h"
#include "jov_view_chart/indicators/indicator_value_text.h"
#include "jov_view_chart/renderer/chart_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kw {

// The two colours tint the histogram by sign, both the bars and their badge; DIF and DEA have
// colours of their own.
MACDRenderer::MACDRenderer(QColor upColor, QColor downColor)
    : IndicatorRenderer(QString(indicator_kind::macd), false, 80, std::nullopt,
                        QStringLiteral("Moving Average Convergence Divergence")),
      upColor_(upColor),
      downColor_(downColor) {}

// A new period leaves lines_ as it was. It is part of the cache key, so the next ensureCache
// recomputes, and lines() returns the old series until then.
bool MACDRenderer::setShortPeriod(int period) { return IndicatorPeriod::assign(shortPeriod_, period); }
bool MACDRenderer::setLongPeriod(int period) { return IndicatorPeriod::assign(longPeriod_, period); }
bool MACDRenderer::setSignalPeriod(int period) { return IndicatorPeriod::assign(signalPeriod_, period); }

double MACDRenderer::priceOf(const KLineEntity& candle, MACDInputSource source) {
  switch (source) {
    case MACDInputSource::open:
      return candle.open;
    case MACDInputSource::high:
      return candle.high;
    case MACDInputSource::low:
      return candle.low;
    // Breaking out instead of returning lets the close also serve as the result for a value
    // outside the enum.
    case MACDInputSource::close:
      break;
  }
  return candle.close;
}

MACDRenderer::Series MACDRenderer::seededEma(const Series& values, int period) {
  return IndicatorAverages::smaSeededEma(values, period);
}

MACDRenderer::Lines MACDRenderer::computeLines(std::span<const KLineEntity> candles, int shortPeriod, int longPeriod,
                                               int signalPeriod, MACDInputSource source) {
  // One pass: both averages, their difference (DIF), its signal average
  // (DEA) and the bars, each entry as seededEma over the whole series gives it.
  const size_t n = candles.size();
  // All three series get the full candle count up front, so one index addresses the same candle in
  // each and unfilled entries read as absent.
  Lines lines{Series(n), Series(n), Series(n)};
  IndicatorAverages::SeededEma fast(shortPeriod);
  IndicatorAverages::SeededEma slow(longPeriod);
  IndicatorAverages::SeededEma signal(signalPeriod);
  for (size_t i = 0; i < n; ++i) {
    const double price = priceOf(candles[i], source);
    // An absent average is NaN here, so an absent side leaves the difference absent too.
    const double dif = fast.next(price) - slow.next(price);
    // Skipping before signal.next keeps gaps out of the signal average, which therefore counts DIF
    // values and not candles. With periods 12, 26 and 9 and finite prices, DIF starts at index 25,
    // and its ninth value, at index 33, gives the first DEA and the first bar.
    if (!std::isfinite(dif)) continue;
    lines.dif[i] = dif;
    const double dea = signal.next(dif);
    if (std::isnan(dea)) continue;
    lines.dea[i] = dea;
    // Subtracting two finite doubles can still overflow, hence a separate check before the bar is
    // stored.
    if (std::isfinite(dif - dea)) lines.macd[i] = dif - dea;
  }
  return lines;
}

// The list has to be stored before ensureCache, which builds its key from candles_ and computes
// from it.
void MACDRenderer::updateData(const KLineList& candles) {
  candles_ = candles;
  ensureCache();
}

// Recomputing waits for the next ensureCache; lines_ keeps its contents in the meantime.
void MACDRenderer::markDirty() { cache_.invalidate(); }

void MACDRenderer::ensureCache() {
  // The false keeps volume out of the key, since these series depend on prices alone. The
  // dereference below relies on renew returning true only when a list is present.
  if (!cache_.renew(candles_, false, {shortPeriod_, longPeriod_, signalPeriod_, int(inputSource_)})) return;
  lines_ = computeLines(*candles_, shortPeriod_, longPeriod_, signalPeriod_, inputSource_);
}

// The histogram counts whatever the flags say, while a hidden line is left out, so hiding one can
// tighten the vertical scale. Each series is checked against its own length, so an end beyond it
// reads nothing.
std::optional<JovPriceBounds> MACDRenderer::boundsOf(const Lines& lines, size_t begin, size_t end) const {
  IndicatorSeriesExtent extent;
  for (size_t i = begin; i < end; ++i) {
    if (i < lines.macd.size()) extent.take(lines.macd[i]);
    if (showDIF_ && i < lines.dif.size()) extent.take(lines.dif[i]);
    if (showDEA_ && i < lines.dea.size()) extent.take(lines.dea[i]);
  }
  return extent.bounds();
}

// start counts from the beginning of the stored list, so the averages keep the history before the
// visible range.
std::optional<JovPriceBounds> MACDRenderer::boundsForRange(qint64 start, qint64 count) {
  ensureCache();
  const auto range = IndicatorSeriesExtent::range(start, count, lines_.macd.size());
  if (!range) return std::nullopt;
  return boundsOf(lines_, range->first, range->second);
}

std::optional<JovPriceBounds> MACDRenderer::computeBounds(std::span<const KLineEntity> visibleCandles) {
  // A slice as long as the stored list is taken to be that list and answered from the cache. Other
  // slices are computed afresh with their own warm-up: at the default periods, 25 candles give no
  // value and thus no bounds.
  if (candles_ && candles_->size() == visibleCandles.size()) {
    if (auto bounds = boundsForRange(0, qint64(visibleCandles.size()))) return bounds;
  }
  const Lines own = computeLines(visibleCandles, shortPeriod_, longPeriod_, signalPeriod_, inputSource_);
  return boundsOf(own, 0, visibleCandles.size());
}

std::optional<MACDPoint> MACDRenderer::valuesAt(qint64 index, const KLineList& candles) {
  // Returning before updateData leaves the stored list and its series untouched when a null or
  // empty list arrives.
  if (!candles || candles->empty()) return std::nullopt;
  updateData(candles);
  if (lines_.macd.empty() || index < 0 || index >= qint64(lines_.macd.size()) || index >= qint64(candles->size())) {
    return std::nullopt;
  }
  const size_t i = size_t(index);
  // Decimals come from the price the series were built on, so with the high as source the high
  // decides and not the close.
  const int decimals = MathUtils::decimalPlacesForValue(priceOf((*candles)[i], inputSource_));
  return MACDPoint{IndicatorValueText::cut(lines_.dif[i], decimals), IndicatorValueText::cut(lines_.dea[i], decimals),
                   IndicatorValueText::cut(lines_.macd[i], decimals)};
}

std::vector<IndicatorBadgeValue> MACDRenderer::paneBadges(const KLineList& candles, qint64 index, bool visible,
                                                          int pricePrecision) {
  // valuesAt also stores the list and refreshes the cache, so no separate updateData is needed
  // here.
  const std::optional<MACDPoint> point = valuesAt(index, candles);
  if (!point) return {};
  const double opacity = visible ? 1.0 : kHiddenOpacity;
  std::vector<IndicatorBadgeValue> badges;
  badges.push_back({QStringLiteral("(%1,%2,%3)").arg(shortPeriod_).arg(longPeriod_).arg(signalPeriod_)});
  if (showDIF_) {
    badges.push_back({IndicatorValueText::badge(point->dif, pricePrecision), chartColorAtOpacity(difColor_, opacity)});
  }
  if (showDEA_) {
    badges.push_back({IndicatorValueText::badge(point->dea, pricePrecision), chartColorAtOpacity(deaColor_, opacity)});
  }
  if (point->macd) {
    // The sign is that of the value already cut by valuesAt: -0.004 cut to 2 decimals counts as
    // zero and takes upColor_. draw decides by the uncut value.
    const QColor color = *point->macd >= 0 ? upColor_ : downColor_;
    badges.push_back({IndicatorValueText::badge(point->macd, pricePrecision), chartColorAtOpacity(color, opacity)});
  }
  return badges;
}

std::optional<IndicatorCrosshairValue> MACDRenderer::crosshairValue(int decimals, const JovPriceBounds& bounds,
                                                                    const QRectF& paneRect, double y) const {
  const std::optional<double> value = IndicatorLinePath::valueAtY(bounds, paneRect, y);
  if (!value) return std::nullopt;
  return IndicatorCrosshairValue{num::toStringAsFixed(*value, decimals)};
}

void MACDRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                        const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) {
  if (visibleCandles.empty()) return;
  double range = bounds.max - bounds.min;
  // A flat, NaN or infinite range would break the division in mapY, so 1 replaces it; with max and
  // min both 5, the value 5 lands on the top edge. Normally, bounds of 10 and -10 over a height of
  // 100 put 0 at 50 below the top.
  if (range == 0 || std::abs(range) < 1e-12 || !std::isfinite(range)) range = 1;
  const auto mapY = [&](double v) { return (bounds.max - v) * rect.height() / range + rect.top(); };
  ensureCache();
  const bool cached = !lines_.macd.empty();
  // own is filled when there is no cached series and must outlive the reference taken to it below.
  const Lines own = cached ? Lines{} : computeLines(visibleCandles, shortPeriod_, longPeriod_, signalPeriod_,
                                                    inputSource_);
  const Lines& lines = cached ? lines_ : own;
  // Cached series are indexed by list position, own ones from 0. The x position uses startIndex in
  // both cases, because it depends on where the candle sits in the chart.
  const qint64 firstIndex = cached ? startIndex : 0;
  const double width = ChartCoordinateMapper::effectiveCandleWidth(candleWidth);
  const double offset = std::isfinite(scrollOffset) ? scrollOffset : 0.0;
  // The bar takes 60 % of the candle within limits: a width of 10 gives 6, a width of 1 gives the
  // minimum 1, and 100 gives 50 instead of 60.
  const double barWidth = std::clamp(kBarShare * width, kMinBarWidth, kMaxBarWidth);

  // Pen and brush change below, so the state is saved here and restored at the end; a return added
  // in between would leave the painter altered.
  painter.save();
  painter.setBrush(Qt::NoBrush);
  IndicatorPenPath difPath;
  IndicatorPenPath deaPath;
  const auto extend = [&](IndicatorPenPath& pen, const std::optional<double>& value, double x) {
    if (value) {
      pen.add(QPointF(x, mapY(*value)));
    } else {
      pen.lift();
    }
  };
  for (size_t j = 0; j < visibleCandles.size(); ++j) {
    const qint64 index = firstIndex + qint64(j);
    // A startIndex that does not match the list can point outside the series, so this test must
    // come before any element is read.
    if (index < 0 || index >= qint64(lines.macd.size())) continue;
    const double x = IndicatorLinePath::candleX(rect, startIndex + qint64(j), width, offset);
    if (!IndicatorLinePath::nearPane(rect, x, width)) continue;
    const std::optional<double>& bar = lines.macd[size_t(index)];
    // Without a bar the candle shows nothing and both lines break. At the default periods DIF has
    // values from index 25, but its line begins at 33 together with the bars.
    if (!bar) {
      difPath.lift();
      deaPath.lift();
      continue;
    }
    QPen barPen(*bar >= 0 ? upColor_ : downColor_, barWidth);
    // Qt's default square cap would lengthen a bar by half its width at each end, 3 units for a
    // bar 6 wide, and so misstate its value.
    barPen.setCapStyle(Qt::FlatCap);
    painter.setPen(barPen);
    painter.drawLine(QPointF(x, mapY(0)), QPointF(x, mapY(*bar)));
    if (showDIF_) extend(difPath, lines.dif[size_t(index)], x);
    if (showDEA_) extend(deaPath, lines.dea[size_t(index)], x);
  }
  // The lines are stroked after the loop so that they lie over all the bars. A hidden line was not
  // extended, so its path is empty and is skipped.
  if (!difPath.path().isEmpty()) {
    painter.setPen(QPen(difColor_, kLineWidth));
    IndicatorLinePath::stroke(painter, difPath.path());
  }
  if (!deaPath.path().isEmpty()) {
    painter.setPen(QPen(deaColor_, kLineWidth));
    IndicatorLinePath::stroke(painter, deaPath.path());
  }
  painter.restore();
}

}  // namespace kw
