#include "jov_view_chart/indicators/cci_renderer.h"

#include "foundation/number_format.h"

#include <cmath>

namespace kw {

CCIRenderer::CCIRenderer()
    : SingleLineRenderer(QString(indicator_kind::cci), QStringLiteral("Commodity Channel Index"), kDefaultPeriod) {}

SingleLineRenderer::Series CCIRenderer::valuesFor(std::span<const KLineEntity> candles, int period) {
  const size_t n = candles.size();
  Series out(n);
  if (n == 0 || period <= 0 || n < size_t(period)) return out;
  const size_t p = size_t(period);
  // The mean is summed afresh with the deviation: a mean from running or
  // prefix sums drifts by rounding, and over a window of equal prices that
  // residue divided by a deviation of the same size reads +-66.67, not 0.
  // A window holding a typical price that is not finite has no value.
  std::vector<double> typical(n);
  std::vector<size_t> badBefore(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    typical[i] = (candles[i].high + candles[i].low + candles[i].close) / 3;
    badBefore[i + 1] = badBefore[i] + !std::isfinite(typical[i]);
  }
  for (size_t i = p - 1; i < n; ++i) {
    const size_t first = i + 1 - p;
    if (badBefore[i + 1] != badBefore[first]) continue;
    double sum = 0;
    for (size_t j = first; j <= i; ++j) sum += typical[j];
    const double mean = sum / double(p);
    double deviation = 0;
    for (size_t j = first; j <= i; ++j) deviation += std::abs(typical[j] - mean);
    deviation /= double(p);
    const double value = deviation == 0 || std::abs(deviation) < 1e-12 ? 0.0 : (typical[i] - mean) / (0.015 * deviation);
    if (std::isfinite(value)) out[i] = value;
  }
  return out;
}

IndicatorBadgeValue CCIRenderer::badgeFor(const std::optional<double>& value, QColor color, int) const {
  if (!value) return {QStringLiteral(" --"), color};
  return {QStringLiteral("(%1) ").arg(period()) + num::toStringAsFixed(*value, 2), color};
}

}  // namespace kw
