/*
 * Computes a trend line from bands set around each candle's midpoint at a multiple of the average
 * true range, then paints it in two colours with optional tints. The recurrence runs forward over
 * each run of finite candles, and its average, bands and direction carry from one candle to the
 * next. updateData stores the list and ensureCache recomputes when the list or a setting has
 * changed. Badges read value and trend from that cache; draw uses it when it covers the visible
 * range and otherwise computes from the visible candles.
 */
#include "jov_view_chart/indicators/overlays/super_trend_renderer.h"

#include "foundation/number_format.h"
#include "jov_view_chart/indicators/finite_candle_runs.h"
#include "jov_view_chart/indicators/indicator_period.h"
#include "jov_view_chart/indicators/overlays/overlay_badge.h"
#include "jov_view_chart/indicators/indicator_line_path.h"
#include "jov_view_chart/indicators/overlays/overlay_line_path.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

// The ATR of a run one candle at a time: the first candle's range, the mean
// of the true ranges while fewer than p, then Wilder's average.
class RunAtr {
 public:
  // Calls to next must go through a run in order from 0, since atr_ carries over. p must be at
  // least 1 once i passes 0, or the last branch divides by zero; both users of the class see to
  // that.
  explicit RunAtr(size_t p) : p_(p) {}

  // After candle i of the run; `previousClose` is the run's close before it.
  double next(size_t i, const KLineEntity& c, double previousClose) {
    const double range = c.high - c.low;
    // The true range also counts a jump from the previous close: a candle from 102 to 105 after a
    // close of 99 gives 6, not 3.
    const double tr = i == 0 ? range
                             : std::max({range, std::abs(c.high - previousClose), std::abs(c.low - previousClose)});
    if (i == 0) {
      atr_ = tr;
    } else if (i < p_) {
      // A running mean that needs no stored history: ranges of 3 and then 6 give (3 * 1 + 6) / 2 =
      // 4.5.
      atr_ = (atr_ * double(i) + tr) / double(i + 1);
    } else {
      // Past the period the old average weighs p - 1 parts to one: with p 10, an average of 5 and
      // a true range of 10 give 5.5.
      atr_ = (atr_ * double(p_ - 1) + tr) / double(p_);
    }
    return atr_;
  }

 private:
  size_t p_;
  double atr_ = 0;
};

void atrOfRun(std::span<const KLineEntity> c, size_t p, std::optional<double>* out) {
  RunAtr atr(p);
  // The first candle has no previous close and passes its own, which next ignores at index 0.
  for (size_t i = 0; i < c.size(); ++i) out[i] = atr.next(i, c[i], c[i == 0 ? 0 : i - 1].close);
}

// The ATR is taken as the pass goes (none, read as 0, for a period below 1).
void superTrendOfRun(std::span<const KLineEntity> c, int period, double m, std::vector<bool>::iterator trends,
                     std::optional<double>* values) {
  // The clamp keeps a negative period from wrapping to a huge size_t.
  RunAtr atr(size_t(std::max(period, 0)));
  double upper = 0;
  double lower = 0;
  bool up = true;
  for (size_t i = 0; i < c.size(); ++i) {
    const double mid = (c[i].high + c[i].low) / 2;
    // With a period below 1 the average is 0, and both basic bands fall on the candle's midpoint.
    const double a = period > 0 ? atr.next(i, c[i], c[i == 0 ? 0 : i - 1].close) : 0.0;
    const double basicUpper = mid + m * a;
    const double basicLower = mid - m * a;
    if (i == 0) {
      upper = basicUpper;
      lower = basicLower;
      up = true;
    } else {
      // Both the band updates and the flip test below compare against the bands as they stood
      // after the previous candle, so these copies must be taken before either band changes.
      const double previousUpper = upper;
      const double previousLower = lower;
      const double previousClose = c[i - 1].close;
      // The upper band only moves down while price stays under it, the
      // lower only up while price stays over it.
      if (basicUpper < previousUpper || previousClose > previousUpper) upper = basicUpper;
      if (basicLower > previousLower || previousClose < previousLower) lower = basicLower;
      // A close between the two previous bands, or exactly on one, keeps the current direction.
      if (c[i].close > previousUpper) {
        up = true;
      } else if (c[i].close < previousLower) {
        up = false;
      }
    }
    trends[ptrdiff_t(i)] = up;
    // The line shows the band on the far side of price: the lower one as support in an up-trend,
    // the upper one in a down-trend. On a flip it switches bands at this same candle.
    values[i] = up ? lower : upper;
  }
}

}  // namespace

// fromRgba keeps the alpha byte, which the fill defaults need: 0x22 is 34 of 255, so the candles
// stay visible through the tint.
SuperTrendRenderer::SuperTrendRenderer()
    : IndicatorRenderer(QString(indicator_kind::superTrend), true, 0, std::nullopt, QStringLiteral("SuperTrend")),
      upColor_(QColor::fromRgba(kDefaultUpColor)),
      downColor_(QColor::fromRgba(kDefaultDownColor)),
      upFillColor_(QColor::fromRgba(kDefaultUpFillColor)),
      downFillColor_(QColor::fromRgba(kDefaultDownFillColor)) {}

bool SuperTrendRenderer::setPeriod(int period) {
  if (!IndicatorPeriod::isValid(period)) return false;
  period_ = period;
  return true;
}

bool SuperTrendRenderer::setMultiplier(double multiplier) {
  if (!isValidOverlayFactor(multiplier)) return false;
  multiplier_ = multiplier;
  return true;
}

std::vector<std::optional<double>> SuperTrendRenderer::computeATR(std::span<const KLineEntity> candles, int period) {
  std::vector<std::optional<double>> out(candles.size());
  // Returns before the conversion to size_t below, with one empty entry per candle.
  if (period <= 0) return out;
  FiniteCandleRuns::forEach(candles, [&](size_t begin, std::span<const KLineEntity> run) {
    atrOfRun(run, size_t(period), out.data() + begin);
  });
  return out;
}

SuperTrendRenderer::Result SuperTrendRenderer::computeSuperTrend(std::span<const KLineEntity> candles, int period,
                                                                 double multiplier) {
  // Trends start as true, so candles outside the runs read as up while their values stay empty.
  Result result{std::vector<bool>(candles.size(), true), std::vector<std::optional<double>>(candles.size())};
  FiniteCandleRuns::forEach(candles, [&](size_t begin, std::span<const KLineEntity> run) {
    // Both outputs are shifted by the run's start, so trend and value share the candle's index.
    superTrendOfRun(run, period, multiplier, result.trends.begin() + ptrdiff_t(begin), result.values.data() + begin);
  });
  return result;
}

void SuperTrendRenderer::updateData(const KLineList& candles) {
  data_ = candles;
  ensureCache();
}

void SuperTrendRenderer::markDirty() { cachedKey_ = {}; }

void SuperTrendRenderer::ensureCache() {
  if (!data_ || data_->empty()) return;
  const IndicatorCacheKey key = IndicatorCacheKey::of(data_, false);
  // Period and multiplier lie outside the key, so they are compared here and a changed setting
  // recomputes at the next call.
  if (cachedKey_ == key && cachedPeriod_ == period_ && cachedMultiplier_ == multiplier_) return;
  cached_ = computeSuperTrend(*data_, period_, multiplier_);
  cachedKey_ = key;
  cachedPeriod_ = period_;
  cachedMultiplier_ = multiplier_;
}

std::optional<double> SuperTrendRenderer::valueAt(qint64 index, const KLineList& candles) {
  if (!candles || candles->empty()) return std::nullopt;
  updateData(candles);
  if (index < 0 || index >= qint64(cached_.values.size()) || index >= qint64(data_->size())) return std::nullopt;
  return OverlayBadge::cutToDecimalsOf(cached_.values[size_t(index)], (*data_)[size_t(index)].close);
}

std::vector<IndicatorBadgeValue> SuperTrendRenderer::mainBadges(const KLineList& candles, qint64 index, bool visible,
                                                                int pricePrecision) {
  if (!candles || candles->empty()) return {};
  // This call must come before the trend is read, because it refreshes cached_ for the given list.
  const std::optional<double> value = valueAt(index, candles);
  const bool down = index >= 0 && index < qint64(cached_.trends.size()) && !cached_.trends[size_t(index)];
  const QString label = u'(' + QString::number(period_) + u',' + num::formatDouble(multiplier_) + u')';
  return {OverlayBadge::make(label, value, pricePrecision, down ? downColor_ : upColor_, visible)};
}

std::optional<JovPriceBounds> SuperTrendRenderer::computeBounds(std::span<const KLineEntity> visibleCandles) {
  // Works on a temporary result, so asking for bounds leaves the cached series untouched.
  return OverlayLinePath::boundsOf(computeSuperTrend(visibleCandles, period_, multiplier_).values);
}

void SuperTrendRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                              const JovPriceBounds& bounds, qint64 startIndex, double candleWidth,
                              double scrollOffset) {
  if (visibleCandles.empty() || !std::isfinite(bounds.max) || !std::isfinite(bounds.min)) return;
  const qint64 count = qint64(visibleCandles.size());
  // Only the counts are checked, so the visible candles must be the part of data_ that starts at
  // startIndex.
  const bool useCache = data_ && !data_->empty() && startIndex >= 0 && qint64(data_->size()) >= startIndex + count;
  if (useCache) ensureCache();
  const Result own = useCache ? Result{} : computeSuperTrend(visibleCandles, period_, multiplier_);
  const Result& series = useCache ? cached_ : own;
  const auto yFor = [&](double v) {
    // Clamps to the pane itself, so a line or tint that leaves the price range runs along the
    // edge.
    return std::clamp(OverlayLinePath::yFor(rect, bounds, v, false), rect.top(), rect.bottom());
  };

  painter.save();
  painter.setClipRect(rect);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath upPath;
  QPainterPath downPath;
  bool upPen = false;
  bool downPen = false;
  for (qint64 i = 0; i < count; ++i) {
    const qint64 k = startIndex + i;
    const qint64 at = useCache ? k : i;
    if (at < 0 || at >= qint64(series.values.size())) continue;
    const std::optional<double>& value = series.values[size_t(at)];
    const double x = IndicatorLinePath::candleX(rect, k, candleWidth, scrollOffset);
    if (!value || x < rect.left() - candleWidth || x > rect.right() + candleWidth) {
      // Lifts both pens, so neither colour draws a line across a gap or from a point beyond the
      // pane.
      upPen = downPen = false;
      continue;
    }
    const bool up = at >= qint64(series.trends.size()) || series.trends[size_t(at)];
    const double y = yFor(*value);
    // The close comes from the visible candles at i, not at the series index, which counts from
    // the start of the full list when the cache is used.
    const double close = visibleCandles[size_t(i)].close;
    if (std::isfinite(close) && (up ? showUpFill_ : showDownFill_)) {
      const double closeY = yFor(close);
      // The tint is one rectangle per candle, a full candle width across; min and max order its
      // corners whichever side of the line the close is on. Painting it inside the loop puts the
      // tints beneath the lines, which are stroked afterwards.
      painter.fillRect(QRectF(QPointF(x - candleWidth / 2, std::min(y, closeY)),
                              QPointF(x + candleWidth / 2, std::max(y, closeY))),
                       up ? upFillColor_ : downFillColor_);
    }
    // Each direction has its own path and pen. On a flip from up to down, the down path begins
    // with moveTo, so no stroke links the lower band to the upper one.
    QPainterPath& path = up ? upPath : downPath;
    bool& pen = up ? upPen : downPen;
    if (pen) {
      path.lineTo(x, y);
    } else {
      path.moveTo(x, y);
    }
    pen = true;
    (up ? downPen : upPen) = false;
  }
  painter.setBrush(Qt::NoBrush);
  // Qt also counts a path holding a single moveTo as empty, so a trend seen at one lone candle
  // sets no pen and strokes nothing.
  if (!upPath.isEmpty()) {
    painter.setPen(QPen(upColor_, kLineWidth));
    IndicatorLinePath::stroke(painter, upPath);
  }
  if (!downPath.isEmpty()) {
    painter.setPen(QPen(downColor_, kLineWidth));
    IndicatorLinePath::stroke(painter, downPath);
  }
  painter.restore();
}

}  // namespace kw
