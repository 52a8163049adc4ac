#pragma once

#include <optional>
#include <vector>

namespace kw {

// Moving averages over a series whose entries may be absent, as MACD and
// OBV define them (both seed their exponential average with a plain mean).
struct IndicatorAverages {
  using Series = std::vector<std::optional<double>>;

  // The exponential average seeded with the mean of the first `period`
  // present values, then value * a + previous * (1 - a), a = 2 / (period + 1);
  // absent entries stay absent and are skipped. A period of 1 or less copies
  // the values. Entries that are not finite read absent.
  static Series smaSeededEma(const Series& values, int period);
  // The mean of the last `period` entries by a running sum, from index
  // period - 1 on; absent entries are skipped. Every entry absent for a
  // period below 1.
  static Series sma(const Series& values, int period);
};

}  // namespace kw
