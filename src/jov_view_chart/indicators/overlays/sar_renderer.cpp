/*
 * Computes parabolic stop values in one forward pass over each run of finite candles and paints
 * them as dots. updateData stores the list and fills the cache through ensureCache, which valueAt
 * and draw also rely on. Draw reads the cached series when the stored list covers the visible
 * range, and otherwise computes a separate series from the visible candles. The bounds always come
 * from the visible candles and leave the cache alone.
 */
#include "jov_view_chart/indicators/overlays/sar_renderer.h"

#include "jov_view_chart/indicators/finite_candle_runs.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"
#include "jov_view_chart/indicators/overlays/overlay_badge.h"
#include "jov_view_chart/indicators/indicator_line_path.h"
#include "jov_view_chart/indicators/overlays/overlay_line_path.h"
#include "jov_view_chart/renderer/chart_paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

// The series over one run of usable candles.
void sarOfRun(std::span<const KLineEntity> c, double step, double maxStep, std::optional<double>* out) {
  // The trend is seeded from two candles, so a run of one keeps its empty value.
  if (c.size() < 2) return;
  // Equal closes count as an up-trend. The stop then starts at the lower of the two lows and the
  // extreme point at the higher of the two highs.
  bool up = c[1].close >= c[0].close;
  double sar = up ? std::min(c[0].low, c[1].low) : std::max(c[0].high, c[1].high);
  double ep = up ? std::max(c[0].high, c[1].high) : std::min(c[0].low, c[1].low);
  double af = step;
  out[0] = out[1] = sar;
  for (size_t i = 2; i < c.size(); ++i) {
    // Uses the extreme and factor left by the previous candle, before this one can change them: a
    // stop of 100, an extreme of 110 and a factor of 0.02 give 100.2.
    sar += (ep - sar) * af;
    if (up) {
      // Holds the stop at or below the two previous lows, so a reversal needs this candle's own
      // low to break it.
      sar = std::min({sar, c[i - 1].low, c[i - 2].low});
      if (c[i].low < sar) {
        // On a reversal the stop jumps to the old trend's extreme, so it must be read before ep is
        // overwritten with this candle's low. The factor restarts at step.
        sar = ep;
        ep = c[i].low;
        af = step;
        up = false;
      } else if (c[i].high > ep) {
        ep = c[i].high;
        // The factor grows only on a new extreme: with step 0.02 and a maximum of 0.2 it goes
        // 0.02, 0.04, 0.06 and stops at 0.2.
        af = std::min(af + step, maxStep);
      }
    } else {
      // The mirror case: in a down-trend the stop may not fall below the two previous highs.
      sar = std::max({sar, c[i - 1].high, c[i - 2].high});
      if (c[i].high > sar) {
        sar = ep;
        ep = c[i].high;
        af = step;
        up = true;
      } else if (c[i].low < ep) {
        ep = c[i].low;
        af = std::min(af + step, maxStep);
      }
    }
    out[i] = sar;
  }
}

}  // namespace

SARRenderer::SARRenderer()
    : IndicatorRenderer(QString(indicator_kind::sar), true, 0, std::nullopt, QStringLiteral("Parabolic SAR")),
      color_(QColor::fromRgba(kDefaultColor)) {}

bool SARRenderer::setStep(double step) {
  if (!isValidOverlayFactor(step)) return false;
  step_ = step;
  return true;
}

bool SARRenderer::setMaxStep(double maxStep) {
  if (!isValidOverlayFactor(maxStep)) return false;
  maxStep_ = maxStep;
  return true;
}

std::vector<std::optional<double>> SARRenderer::computeSarValues(std::span<const KLineEntity> candles, double step,
                                                                 double maxStep) {
  std::vector<std::optional<double>> out(candles.size());
  // Each run writes at its own offset, which keeps the result index-aligned with the candles;
  // entries outside the runs stay empty.
  FiniteCandleRuns::forEach(candles, [&](size_t begin, std::span<const KLineEntity> run) {
    sarOfRun(run, step, maxStep, out.data() + begin);
  });
  return out;
}

void SARRenderer::updateData(const KLineList& candles) {
  data_ = candles;
  ensureCache();
}

// Drops the key but not values_, so values() still returns the old series until ensureCache
// recomputes it.
void SARRenderer::markDirty() { cachedKey_ = {}; }

void SARRenderer::ensureCache() {
  // An empty list leaves the earlier values_ in place, so callers test the list itself before they
  // read the cache.
  if (!data_ || data_->empty()) return;
  const IndicatorCacheKey key = IndicatorCacheKey::of(data_, false);
  // The step settings are not part of the key and are compared separately; this is how a setter
  // call takes effect without markDirty.
  if (cachedKey_ == key && cachedStep_ == step_ && cachedMaxStep_ == maxStep_) return;
  values_ = computeSarValues(*data_, step_, maxStep_);
  cachedKey_ = key;
  cachedStep_ = step_;
  cachedMaxStep_ = maxStep_;
}

std::optional<double> SARRenderer::valueAt(qint64 index, const KLineList& candles) {
  if (!candles || candles->empty()) return std::nullopt;
  updateData(candles);
  if (index < 0 || index >= qint64(values_.size()) || index >= qint64(data_->size())) return std::nullopt;
  return OverlayBadge::cutToDecimalsOf(values_[size_t(index)], (*data_)[size_t(index)].close);
}

std::vector<IndicatorBadgeValue> SARRenderer::mainBadges(const KLineList& candles, qint64 index, bool visible,
                                                         int pricePrecision) {
  if (!candles || candles->empty()) return {};
  return {{OverlayBadge::valueText(valueAt(index, candles), pricePrecision),
           chartColorAtOpacity(color_, visible ? 1.0 : OverlayBadge::kHiddenOpacity)}};
}

std::optional<JovPriceBounds> SARRenderer::computeBounds(std::span<const KLineEntity> visibleCandles) {
  return OverlayLinePath::boundsOf(computeSarValues(visibleCandles, step_, maxStep_));
}

void SARRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                       const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) {
  if (visibleCandles.empty() || !std::isfinite(bounds.max) || !std::isfinite(bounds.min)) return;
  const qint64 count = qint64(visibleCandles.size());
  // The test compares counts only, so visibleCandles must be the slice of data_ that begins at
  // startIndex. A start of 480 with 20 candles needs at least 500 stored.
  const bool useCache = data_ && !data_->empty() && startIndex >= 0 && qint64(data_->size()) >= startIndex + count;
  if (useCache) ensureCache();
  const std::vector<std::optional<double>> own =
      useCache ? std::vector<std::optional<double>>{} : computeSarValues(visibleCandles, step_, maxStep_);
  const std::vector<std::optional<double>>& values = useCache ? values_ : own;
  const double reach = 4 * rect.height() + 4;

  painter.save();
  painter.setClipRect(rect);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_);
  for (qint64 i = 0; i < count; ++i) {
    const qint64 k = startIndex + i;
    const qint64 at = useCache ? k : i;
    if (at < 0 || at >= qint64(values.size()) || !values[size_t(at)]) continue;
    const double x = IndicatorLinePath::candleX(rect, k, candleWidth, scrollOffset);
    if (x < rect.left() - candleWidth || x > rect.right() + candleWidth) continue;
    // False selects the divide-by-1 rule for a flat range, so a value equal to max sits at the
    // pane's top and not at its centre.
    const double y = OverlayLinePath::yFor(rect, bounds, *values[size_t(at)], false);
    if (y < rect.top() - reach || y > rect.bottom() + reach) continue;
    painter.drawEllipse(QPointF(x, y), kDotRadius, kDotRadius);
  }
  painter.restore();
}

}  // namespace kw
