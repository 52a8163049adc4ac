#include "jov_view_chart/indicators/sub_panes/mfi_renderer.h"

#include <bit>
#include <cmath>
#include <memory>

namespace kw {
namespace {

// `flow` when `taken`, else 0.0, by masking its bits.
double flowIf(bool taken, double flow) {
  return std::bit_cast<double>(std::bit_cast<quint64>(flow) & (quint64(0) - quint64(taken)));
}

}  // namespace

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
  // Positive and negative flow of each candle, kept for the candle leaving
  // the window. Running sums drift by rounding: a window without any rising
  // (falling) flow has its sum set to exactly 0, as the window form gives,
  // and an all-zero window reads 50 rather than 100 or 0 from a residue. A
  // flow that is not finite would poison the sums for good, so it adds
  // nothing and its window has no value. Each of these is known from the
  // newest candle of its sort (-1 for none): it is in the window (k - p, k]
  // when it is after k - p.
  // Every entry is written before it is read, so they start unset.
  const auto positive = std::make_unique_for_overwrite<double[]>(n);
  const auto negative = std::make_unique_for_overwrite<double[]>(n);
  positive[0] = negative[0] = 0.0;
  double sumPositive = 0;
  double sumNegative = 0;
  qint64 lastPositive = -1;
  qint64 lastNegative = -1;
  qint64 lastUnusable = -1;
  double previous = typical(0);
  for (size_t k = 1; k < n; ++k) {
    const double tp = typical(k);
    const double flow = candles[k].volume * tp;
    // Selects rather than branches: the direction of a walk is a coin toss.
    const bool usable = std::isfinite(flow) && std::isfinite(previous);
    const bool up = usable & (tp > previous);
    const bool down = usable & (tp < previous);
    const bool some = flow != 0;
    const double rising = flowIf(up, flow);
    const double falling = flowIf(down, flow);
    previous = tp;
    positive[k] = rising;
    negative[k] = falling;
    if (!usable) lastUnusable = qint64(k);
    lastPositive = (up & some) ? qint64(k) : lastPositive;
    lastNegative = (down & some) ? qint64(k) : lastNegative;
    sumPositive += rising;
    sumNegative += falling;
    if (k < p) continue;
    sumPositive -= positive[k - p];
    sumNegative -= negative[k - p];
    const qint64 first = qint64(k - p) + 1;
    if (lastPositive < first) sumPositive = 0;
    if (lastNegative < first) sumNegative = 0;
    if (lastUnusable >= first) continue;
    const double total = sumPositive + sumNegative;
    const double value = total == 0 ? 50.0 : 100.0 * sumPositive / total;
    if (std::isfinite(value)) out[k] = value;
  }
  return out;
}

}  // namespace kw
