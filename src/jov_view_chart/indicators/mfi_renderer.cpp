#include "jov_view_chart/indicators/mfi_renderer.h"

#include <cmath>

namespace kw {

MFIRenderer::MFIRenderer()
    : PeriodLinesRenderer(QString(indicator_kind::mfi), QStringLiteral("Money Flow Index"), defaultPeriods(),
                          defaultColors(), defaultEnabled(), true) {}

std::vector<int> MFIRenderer::defaultPeriods() { return {7, 14, 21}; }
std::vector<QColor> MFIRenderer::defaultColors() { return defaultLineColors(); }
std::vector<bool> MFIRenderer::defaultEnabled() { return {true, true, true}; }

PeriodLinesRenderer::Series MFIRenderer::valuesFor(std::span<const KLineEntity> candles, int period) {
  const size_t n = candles.size();
  Series out(n);
  if (n < 2 || period <= 0) return out;
  const size_t p = size_t(period);
  const auto typical = [&](size_t k) { return (candles[k].high + candles[k].low + candles[k].close) / 3; };
  // Positive and negative flow of each candle; a flow that is not finite
  // would poison the running sums for good, so it is counted instead.
  std::vector<double> positive(n, 0.0);
  std::vector<double> negative(n, 0.0);
  std::vector<bool> unusable(n, false);
  for (size_t k = 1; k < n; ++k) {
    const double tp = typical(k);
    const double previous = typical(k - 1);
    const double flow = candles[k].volume * tp;
    unusable[k] = !std::isfinite(flow) || !std::isfinite(previous);
    if (unusable[k]) continue;
    if (tp > previous) positive[k] = flow;
    if (tp < previous) negative[k] = flow;
  }
  // Running sums drift by rounding: a window without any rising (falling)
  // flow is counted so that its sum is exactly 0, as the window form gives,
  // and an all-zero window reads 50 rather than 100 or 0 from a residue.
  double sumPositive = 0;
  double sumNegative = 0;
  size_t positiveCount = 0;
  size_t negativeCount = 0;
  size_t bad = 0;
  for (size_t k = 0; k < n; ++k) {
    sumPositive += positive[k];
    sumNegative += negative[k];
    positiveCount += positive[k] != 0;
    negativeCount += negative[k] != 0;
    bad += unusable[k];
    if (k < p) continue;
    sumPositive -= positive[k - p];
    sumNegative -= negative[k - p];
    positiveCount -= positive[k - p] != 0;
    negativeCount -= negative[k - p] != 0;
    bad -= unusable[k - p];
    if (positiveCount == 0) sumPositive = 0;
    if (negativeCount == 0) sumNegative = 0;
    if (bad != 0) continue;
    const double total = sumPositive + sumNegative;
    const double value = total == 0 ? 50.0 : 100.0 * sumPositive / total;
    if (std::isfinite(value)) out[k] = value;
  }
  return out;
}

}  // namespace kw
