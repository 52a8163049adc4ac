#include "jov_view_chart/indicators/sub_panes/cci_renderer.h"

#include "foundation/number_format.h"

#include "jov_view_chart/indicators/sliding_window_extremes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kw {

CCIRenderer::CCIRenderer()
    : SingleLineRenderer(QString(indicator_kind::cci), QStringLiteral("Commodity Channel Index"), kDefaultPeriod) {}

namespace {

// Counts and sums of the values at ranks up to r (Fenwick trees).
class RankTotals {
 public:
  explicit RankTotals(size_t size) : count_(size + 1, 0), sum_(size + 1, 0.0) {}
  void add(size_t rank, double value, int sign) {
    for (size_t i = rank + 1; i < count_.size(); i += i & (~i + 1)) {
      count_[i] += sign;
      sum_[i] += sign * value;
    }
  }
  // Count and sum of the ranks below r.
  std::pair<qint64, double> below(size_t r) const {
    qint64 count = 0;
    double sum = 0;
    for (size_t i = r; i > 0; i -= i & (~i + 1)) {
      count += count_[i];
      sum += sum_[i];
    }
    return {count, sum};
  }

 private:
  std::vector<qint64> count_;
  std::vector<double> sum_;
};

}  // namespace

SingleLineRenderer::Series CCIRenderer::valuesFor(std::span<const KLineEntity> candles, int period) {
  const size_t n = candles.size();
  Series out(n);
  if (n == 0 || period <= 0 || n < size_t(period)) return out;
  const size_t p = size_t(period);
  // A window holding a typical price that is not finite has no value.
  std::vector<double> typical(n);
  std::vector<size_t> badBefore(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    typical[i] = (candles[i].high + candles[i].low + candles[i].close) / 3;
    badBefore[i + 1] = badBefore[i] + !std::isfinite(typical[i]);
  }
  const auto cci = [](double price, double mean, double deviation) {
    return deviation == 0 || std::abs(deviation) < 1e-12 ? 0.0 : (price - mean) / (0.015 * deviation);
  };
  if (p <= kDirectWindow) {
    // Short windows: mean and mean deviation summed afresh, exactly the
    // window form (a mean from running sums drifts, and over equal prices
    // that residue over a deviation of the same size reads +-66.67, not 0).
    for (size_t i = p - 1; i < n; ++i) {
      const size_t first = i + 1 - p;
      if (badBefore[i + 1] != badBefore[first]) continue;
      double sum = 0;
      for (size_t j = first; j <= i; ++j) sum += typical[j];
      const double mean = sum / double(p);
      double deviation = 0;
      for (size_t j = first; j <= i; ++j) deviation += std::abs(typical[j] - mean);
      const double value = cci(typical[i], mean, deviation / double(p));
      if (std::isfinite(value)) out[i] = value;
    }
    return out;
  }
  // Long windows: the prices of the window in rank order (counts and sums
  // per rank), so the deviation splits at the mean into
  // (sum above - mean * count above) + (mean * count below - sum below),
  // n log n in all. A flat window (its extremes equal, by the deques) is 0
  // exactly, where the rounding of the sums would leave a residue.
  std::vector<double> ranks;
  for (const double price : typical) {
    if (std::isfinite(price)) ranks.push_back(price);
  }
  std::sort(ranks.begin(), ranks.end());
  ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
  const auto rankOf = [&](double price) { return size_t(std::lower_bound(ranks.begin(), ranks.end(), price) - ranks.begin()); };
  const std::vector<double> lowest = SlidingWindowExtremes::lows(typical, period);
  const std::vector<double> highest = SlidingWindowExtremes::highs(typical, period);
  RankTotals totals(ranks.size());
  for (size_t i = 0; i < n; ++i) {
    if (std::isfinite(typical[i])) totals.add(rankOf(typical[i]), typical[i], 1);
    if (i >= p && std::isfinite(typical[i - p])) totals.add(rankOf(typical[i - p]), typical[i - p], -1);
    if (i + 1 < p) continue;
    const size_t first = i + 1 - p;
    if (badBefore[i + 1] != badBefore[first]) continue;
    if (lowest[i] == highest[i]) {
      out[i] = 0.0;
      continue;
    }
    const double total = totals.below(ranks.size()).second;
    const double mean = total / double(p);
    const size_t split = size_t(std::upper_bound(ranks.begin(), ranks.end(), mean) - ranks.begin());
    const auto [countBelow, sumBelow] = totals.below(split);
    const double above = (total - sumBelow) - mean * double(qint64(p) - countBelow);
    const double below = mean * double(countBelow) - sumBelow;
    const double value = cci(typical[i], mean, (above + below) / double(p));
    if (std::isfinite(value)) out[i] = value;
  }
  return out;
}

IndicatorBadgeValue CCIRenderer::badgeFor(const std::optional<double>& value, QColor color, int) const {
  if (!value) return {QStringLiteral(" --"), color};
  return {QStringLiteral("(%1) ").arg(period()) + num::toStringAsFixed(*value, 2), color};
}

}  // namespace kw
