/*
 * Computes the relative strength line that the shared period-line base caches and draws. The base
 * asks for a series per period through computeValues, which forwards to the static valuesFor, so a
 * result depends on nothing but the candles and the period. Just the closes are read, hence the
 * false for the volume key.
 */
#include "jov_view_chart/indicators/sub_panes/rsi_renderer.h"

#include <algorithm>
#include <cmath>

namespace kw {

RSIRenderer::RSIRenderer()
    : PeriodLinesRenderer(QString(indicator_kind::rsi), QStringLiteral("Relative Strength Index"), defaultPeriods(),
                          defaultColors(), defaultEnabled(), false) {}

std::vector<int> RSIRenderer::defaultPeriods() { return {6, 12, 24}; }
std::vector<QColor> RSIRenderer::defaultColors() { return defaultLineColors(); }
std::vector<bool> RSIRenderer::defaultEnabled() { return {true, true, true}; }

namespace {

// Gain 3 against loss 1 gives 100 - 100 / 4 = 75. Without the zero case, constant closes would
// divide 0 by 0 and read NaN.
double rsiOf(double gain, double loss) { return loss == 0 ? 100.0 : 100.0 - 100.0 / (1.0 + gain / loss); }

}  // namespace

PeriodLinesRenderer::Series RSIRenderer::valuesFor(std::span<const KLineEntity> candles, int period) {
  const size_t n = candles.size();
  Series out(n);
  if (n < 2 || period <= 0) return out;
  const size_t m = std::min(size_t(period), n - 1);
  double gain = 0;
  double loss = 0;
  for (size_t k = 1; k <= m; ++k) {
    const double d = candles[k].close - candles[k - 1].close;
    gain += std::max(d, 0.0);
    loss += std::max(-d, 0.0);
  }
  gain /= double(m);
  loss /= double(m);
  // A NaN change compares false both ways, so the sums would hide it: it is tracked apart.
  bool finite = true;
  for (size_t k = 1; k <= m; ++k) finite = finite && std::isfinite(candles[k].close - candles[k - 1].close);
  const double p = double(period);
  for (size_t k = m; k < n; ++k) {
    if (k > m) {
      const double d = candles[k].close - candles[k - 1].close;
      finite = finite && std::isfinite(d);
      // With period 6 the old mean keeps 5/6 of its weight and the new change gets 1/6. Here m
      // equals the period, since a shortened seed already ends at the last candle.
      gain = (gain * (p - 1) + std::max(d, 0.0)) / p;
      loss = (loss * (p - 1) + std::max(-d, 0.0)) / p;
    }
    if (finite) out[k] = rsiOf(gain, loss);
  }
  return out;
}

}  // namespace kw
