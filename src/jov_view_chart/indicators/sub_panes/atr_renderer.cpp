/*
 * Turns candles into a smoothed true-range series in one forward pass and formats a single entry
 * of it for the legend. The series function keeps no state between calls. The first value lands on
 * the candle that fills the period, and each later one is built from its predecessor.
 */
#include "jov_view_chart/indicators/sub_panes/atr_renderer.h"

#include "jov_view_chart/core/math_utils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kw {

ATRRenderer::ATRRenderer()
    : SingleLineRenderer(QString(indicator_kind::atr), QStringLiteral("Average True Range"), kDefaultPeriod) {}

SingleLineRenderer::Series ATRRenderer::valuesFor(std::span<const KLineEntity> candles, int period) {
  const size_t n = candles.size();
  Series out(n);
  if (n == 0 || period <= 0 || n < size_t(period)) return out;
  // A price that is not finite gives a NaN range (std::max alone could drop it).
  const auto trueRange = [&](size_t i) {
    const double range = candles[i].high - candles[i].low;
    // The first candle has no previous close to measure a gap from.
    if (i == 0) return range;
    const double previous = candles[i - 1].close;
    if (!std::isfinite(range) || !std::isfinite(previous)) return std::numeric_limits<double>::quiet_NaN();
    return std::max({range, std::abs(candles[i].high - previous), std::abs(candles[i].low - previous)});
  };
  const size_t p = size_t(period);
  double atr = 0;
  for (size_t i = 0; i < p; ++i) atr += trueRange(i);
  atr /= double(p);
  // Once false this stays false, so a non-finite range leaves its own entry and all later ones
  // absent.
  bool finite = true;
  for (size_t i = 0; i < p; ++i) finite = finite && std::isfinite(trueRange(i));
  for (size_t i = p - 1; i < n; ++i) {
    if (i >= p) {
      const double range = trueRange(i);
      finite = finite && std::isfinite(range);
      // With period 3, ranges 2, 4, 6 seed 4; a following 7 gives (4 * 2 + 7) / 3 = 5.
      atr = (atr * double(p - 1) + range) / double(p);
    }
    if (finite && std::isfinite(atr)) out[i] = atr;
  }
  return out;
}

IndicatorBadgeValue ATRRenderer::badgeFor(const std::optional<double>& value, QColor color, int pricePrecision) const {
  if (!value) return {QStringLiteral(" --")};
  return {QStringLiteral("(%1) ").arg(period()) + MathUtils::formatPrice(std::clamp(pricePrecision, 0, 20), *value),
          color};
}

}  // namespace kw
