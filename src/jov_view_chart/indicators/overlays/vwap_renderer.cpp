#include "jov_view_chart/indicators/overlays/vwap_renderer.h"

#include "jov_view_chart/indicators/indicator_period.h"
#include "jov_view_chart/indicators/overlays/overlay_badge.h"
#include "jov_view_chart/indicators/overlays/overlay_line_path.h"

#include <cmath>

namespace kw {

VWAPRenderer::VWAPRenderer()
    : IndicatorRenderer(QStringLiteral("VWAPRenderer"), true, 0, std::nullopt,
                        QStringLiteral("Volume Weighted Average Price")),
      color_(QColor::fromRgba(kDefaultColor)) {}

bool VWAPRenderer::setPeriod(int period) {
  if (!IndicatorPeriod::isValid(period)) return false;
  period_ = period;
  return true;
}

std::vector<std::optional<double>> VWAPRenderer::computeValues(std::span<const KLineEntity> candles, int period) {
  std::vector<std::optional<double>> out(candles.size());
  if (period <= 0) return out;
  const size_t p = size_t(period);
  // A term that is not finite would poison the sums for good: it adds
  // nothing and is counted, and a window holding one has no value.
  const auto term = [&](size_t i, double& priceVolume, double& volume) {
    const KLineEntity& c = candles[i];
    priceVolume = (c.high + c.low + c.close) / 3 * c.volume;
    volume = c.volume;
    const bool finite = std::isfinite(priceVolume) && std::isfinite(volume);
    if (!finite) priceVolume = volume = 0;
    return finite;
  };
  double priceVolumeSum = 0;
  double volumeSum = 0;
  size_t unusable = 0;
  // Candles of the window that carry volume. Adding and taking away the
  // same terms leaves a rounding residue in both sums; once no candle of
  // the window has volume the sums are exactly zero again, so a window
  // without volume has no value instead of residue over residue.
  size_t withVolume = 0;
  for (size_t i = 0; i < candles.size(); ++i) {
    double pv = 0;
    double v = 0;
    unusable += term(i, pv, v) ? 0 : 1;
    withVolume += v != 0 ? 1 : 0;
    priceVolumeSum += pv;
    volumeSum += v;
    if (i >= p) {
      unusable -= term(i - p, pv, v) ? 0 : 1;
      withVolume -= v != 0 ? 1 : 0;
      priceVolumeSum -= pv;
      volumeSum -= v;
    }
    if (withVolume == 0) priceVolumeSum = volumeSum = 0;
    if (unusable == 0 && volumeSum > 0) out[i] = priceVolumeSum / volumeSum;
  }
  return out;
}

void VWAPRenderer::updateData(const KLineList& candles) {
  data_ = candles;
  ensureCache();
}

void VWAPRenderer::markDirty() { cachedKey_ = {}; }

void VWAPRenderer::ensureCache() {
  if (!data_ || data_->empty()) return;
  const IndicatorCacheKey key = IndicatorCacheKey::of(data_, true);
  if (cachedKey_ == key && cachedPeriod_ == period_) return;
  values_ = computeValues(*data_, period_);
  cachedKey_ = key;
  cachedPeriod_ = period_;
}

std::vector<VWAPValue> VWAPRenderer::valuesAt(qint64 index) {
  if (!data_ || data_->empty()) return {};
  ensureCache();
  VWAPValue value{QStringLiteral("(%1)").arg(period_), std::nullopt, color_};
  if (index >= 0 && index < qint64(values_.size()) && index < qint64(data_->size())) {
    value.value = OverlayBadge::cutToDecimalsOf(values_[size_t(index)], (*data_)[size_t(index)].close);
  }
  return {value};
}

std::vector<IndicatorBadgeValue> VWAPRenderer::mainBadges(const KLineList& candles, qint64 index, bool visible,
                                                          int pricePrecision) {
  if (!candles || candles->empty()) return {};
  updateData(candles);
  return OverlayBadge::makeAll(valuesAt(index), pricePrecision, visible);
}

void VWAPRenderer::draw(QPainter& painter, const QRectF& rect, std::span<const KLineEntity> visibleCandles,
                        const JovPriceBounds& bounds, qint64 startIndex, double candleWidth, double scrollOffset) {
  if (visibleCandles.empty() || !(rect.height() > 0)) return;
  const qint64 count = qint64(visibleCandles.size());
  const bool useCache = data_ && !data_->empty() && startIndex >= 0 && qint64(data_->size()) >= startIndex + count;
  if (useCache) ensureCache();
  const std::vector<std::optional<double>> own =
      useCache ? std::vector<std::optional<double>>{} : computeValues(visibleCandles, period_);
  OverlayLinePath::stroke(painter, rect, useCache ? values_ : own, useCache, startIndex, count, candleWidth,
                          scrollOffset, bounds, {color_, kLineWidth, false, false});
}

}  // namespace kw
