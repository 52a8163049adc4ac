/*
 * Computes a moving average of the closes with a band on either side, and paints the three lines
 * over a translucent fill. Candles enter through updateData or mainBadges and are held; the
 * setters only change fields. ensureCache compares the candle key, period and multiplier with
 * those of the last run and calls computeBands when one differs. valuesAt and draw go through it
 * before reading the cached bands, so a changed setting shows at the next read. When the held list
 * does not cover the view, draw works from the visible candles alone.
 */
#include "jov_view_chart/indicators/overlays/boll_renderer.h"

#include "jov_view_chart/indicators/indicator_cache_key.h"
#include "jov_view_chart/indicators/indicator_period.h"
#include "jov_view_chart/indicators/overlays/overlay_badge.h"
#include "jov_view_chart/indicators/indicator_line_path.h"
#include "jov_view_chart/indicators/overlays/overlay_line_path.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kw {

BollRenderer::BollRenderer()
    : IndicatorRenderer(QString(indicator_kind::boll), true, 0, std::nullopt, QStringLiteral("Bollinger Bands")),
      upperColor_(QColor::fromRgba(kDefaultBandColor)),
      lowerColor_(QColor::fromRgba(kDefaultBandColor)),
      middleColor_(QColor::fromRgba(kDefaultMiddleColor)),
      bandFillColor_(QColor::fromRgba(kDefaultFillColor)) {}

bool BollRenderer::setPeriod(int period) {
  if (!IndicatorPeriod::isValid(period)) return false;
  period_ = period;
  return true;
}

bool BollRenderer::setMultiplier(double multiplier) {
  if (!isValidOverlayFactor(multiplier)) return false;
  multiplier_ = multiplier;
  return true;
}

BollRenderer::Bands BollRenderer::computeBands(std::span<const KLineEntity> candles, int period, double multiplier) {
  const size_t n = candles.size();
  Bands bands{std::vector<std::optional<double>>(n), std::vector<std::optional<double>>(n),
              std::vector<std::optional<double>>(n)};
  const size_t p = size_t(period < 1 ? kDefaultPeriod : period);
  // Welford's mean and sum of squared deviations, slid by one candle at a
  // time: Q/d - mean² would lose the variance of prices far from zero to
  // cancellation. A close that is not finite restarts the window after it.
  // Every p candles (at i = p, 2p, ...) a full window is summed afresh, so
  // rounding cannot build up over a long series. That window is the block of
  // candles since the last such index, so its plain sum is taken on the way
  // and only the squared deviations need one more pass; the due index is
  // counted on, not found by a division.
  double mean = 0;
  double m2 = 0;
  size_t count = 0;
  size_t resumAt = 0;
  double blockSum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double x = candles[i].close;
    const bool resum = i == resumAt;
    if (resum) resumAt += p;
    const double windowSum = blockSum + x;
    blockSum = resum ? 0 : windowSum;
    // With period 20 and an unusable close at index 5, index 6 starts again at count 1 and bands
    // return at index 25, once 20 finite closes are in.
    if (!std::isfinite(x)) {
      mean = m2 = 0;
      count = 0;
      continue;
    }
    if (count < p) {
      ++count;
      const double delta = x - mean;
      mean += delta / double(count);
      m2 += delta * (x - mean);
    } else {
      // A count of p means the p closes before i are finite, so i - p cannot fall below zero.
      const double y = candles[i - p].close;
      const double oldMean = mean;
      mean += (x - y) / double(p);
      // Needs the mean from before and after the step. With p = 2, sliding from 1, 3 to 3, 7 moves
      // the mean from 2 to 5 and m2 from 2 to 2 + 6 * (7 - 5 + 1 - 2) = 8, which equals 4 + 4
      // summed directly.
      m2 += (x - y) * (x - mean + y - oldMean);
      if (resum) {
        // An unusable close inside this block would have reset count too recently for the window
        // to be full, so windowSum holds finite closes only.
        mean = windowSum / double(p);
        m2 = 0;
        for (size_t j = i + 1 - p; j <= i; ++j) m2 += (candles[j].close - mean) * (candles[j].close - mean);
      }
    }
    // Only a full window, or the shorter one at the start, has bands.
    if (count < p && count < i + 1) continue;
    // Rounding can leave m2 slightly below zero, whose root would be NaN. An m2 of 8 over 2 closes
    // gives sd 2, so a mean of 5 with multiplier 2 has its bands at 9 and 1. The first candle has
    // sd 0 and all three values on its close.
    const double sd = std::sqrt(std::max(0.0, m2 / double(count)));
    bands.middle[i] = mean;
    bands.upper[i] = mean + multiplier * sd;
    bands.lower[i] = mean - multiplier * sd;
  }
  return bands;
}

void BollRenderer::updateData(const KLineList& candles) {
  data_ = candles;
  ensureCache();
}

// The old bands stay in place until ensureCache finds the blank key unequal to the list's.
void BollRenderer::markDirty() { cachedKey_ = {}; }

void BollRenderer::ensureCache() {
  // Without candles the previous bands are left as they were, so valuesAt and draw test the list
  // before they read them.
  if (!data_ || data_->empty()) return;
  const IndicatorCacheKey key = IndicatorCacheKey::of(data_, false);
  if (cachedKey_ == key && cachedPeriod_ == period_ && cachedMultiplier_ == multiplier_) return;
  cachedBands_ = computeBands(*data_, period_, multiplier_);
  cachedKey_ = key;
  cachedPeriod_ = period_;
  cachedMultiplier_ = multiplier_;
}

std::vector<BollValue> BollRenderer::valuesAt(qint64 index) {
  if (!data_ || data_->empty()) return {};
  ensureCache();
  if (index < 0 || index >= qint64(cachedBands_.middle.size())) return {};
  const size_t i = size_t(index);
  const double close = (*data_)[i].close;
  return {{QStringLiteral("UP"), OverlayBadge::cutToDecimalsOf(cachedBands_.upper[i], close), upperColor_},
          {QStringLiteral("MB"), OverlayBadge::cutToDecimalsOf(cachedBands_.middle[i], close), middleColor_},
          {QStringLiteral("DN"), OverlayBadge::cutToDecimalsOf(cachedBands_.lower[i], close), lowerColor_}};
}

std::vector<IndicatorBadgeValue> BollRenderer::mainBadges(const KLineList& candles, qint64 index, bool visible,
                                                          int pricePrecision) {
  if (!candles || candles->empty()) return {};
  // Replaces the held list, so a later draw also works from the candles given here.
  updateData(candles);
  return OverlayBadge::makeAll(valuesAt(index), pricePrecision, visible);
}

void BollRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                        const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) {
  if (visibleCandles.empty() || !(rect.height() > 0)) return;
  if (!std::isfinite(bounds.max) || !std::isfinite(bounds.min)) return;
  const qint64 count = qint64(visibleCandles.size());
  // The held list must reach the last visible candle. With 100 held, a start of 90 and 20 visible
  // need 110, so the bands come from those 20 alone and begin with short windows.
  const bool useCache = data_ && !data_->empty() && startIndex >= 0 && qint64(data_->size()) >= startIndex + count;
  if (useCache) ensureCache();
  const Bands own = useCache ? Bands{} : computeBands(visibleCandles, period_, multiplier_);
  const Bands& bands = useCache ? cachedBands_ : own;

  const double reach = 4 * rect.height() + 4;
  const auto yFor = [&](double v) {
    return std::clamp(OverlayLinePath::yFor(rect, bounds, v, false), rect.top() - reach, rect.bottom() + reach);
  };
  QPainterPath upper;
  QPainterPath middle;
  QPainterPath lower;
  QPolygonF upperPoints;
  QPolygonF lowerPoints;
  bool penDown = false;
  for (qint64 j = 0; j < count; ++j) {
    const qint64 l = startIndex + j;
    // Cached bands are indexed by position in the list, the local ones by place in the view; x
    // uses the list position for both.
    const qint64 m = useCache ? l : j;
    if (m < 0 || m >= qint64(bands.middle.size()) || !bands.upper[size_t(m)] || !bands.middle[size_t(m)] ||
        !bands.lower[size_t(m)]) {
      penDown = false;
      continue;
    }
    const double x = IndicatorLinePath::candleX(rect, l, candleWidth, scrollOffset);
    if (x < rect.left() - candleWidth || x > rect.right() + candleWidth) {
      penDown = false;
      continue;
    }
    const QPointF up(x, yFor(*bands.upper[size_t(m)]));
    const QPointF mid(x, yFor(*bands.middle[size_t(m)]));
    const QPointF down(x, yFor(*bands.lower[size_t(m)]));
    upperPoints << up;
    lowerPoints << down;
    if (penDown) {
      upper.lineTo(up);
      middle.lineTo(mid);
      lower.lineTo(down);
    } else {
      upper.moveTo(up);
      middle.moveTo(mid);
      lower.moveTo(down);
    }
    penDown = true;
  }

  painter.save();
  painter.setClipRect(rect);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (!upperPoints.isEmpty() && !lowerPoints.isEmpty()) {
    QPolygonF band = upperPoints;
    // The lower edge is walked from right to left so the outline runs round the band; left to
    // right it would cross itself.
    for (auto it = lowerPoints.crbegin(); it != lowerPoints.crend(); ++it) band << *it;
    painter.setPen(Qt::NoPen);
    painter.setBrush(bandFillColor_);
    painter.drawPolygon(band);
  }
  // The lines are stroked only when the newest visible candle has bands.
  if (penDown) {
    painter.setBrush(Qt::NoBrush);
    for (const auto& [path, color] : {std::pair{&upper, upperColor_}, {&middle, middleColor_}, {&lower, lowerColor_}}) {
      painter.setPen(QPen(color, kLineWidth));
      IndicatorLinePath::stroke(painter, *path);
    }
  }
  painter.restore();
}

}  // namespace kw
