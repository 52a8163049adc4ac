#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace kw {

// Moving averages over a series whose entries may be absent, as MACD and
// OBV define them (both seed their exponential average with a plain mean).
struct IndicatorAverages {
  using Series = std::vector<std::optional<double>>;
  // What the one-at-a-time forms below return for an absent entry.
  static constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

  // smaSeededEma one present value at a time, for kinds that compute their
  // lines in one pass over the candles. next() returns the average after the
  // value, NaN where smaSeededEma leaves the entry absent.
  class SeededEma {
   public:
    explicit SeededEma(int period) : period_(period), a_(2.0 / (double(period) + 1)) {}

    double next(double v) {
      if (period_ <= 1) return std::isfinite(v) ? v : kAbsent;
      if (count_ < period_) {
        sum_ += v;
        if (++count_ < period_) return kAbsent;
        previous_ = sum_ / period_;
      } else {
        previous_ = v * a_ + previous_ * (1 - a_);
      }
      // A value that is not finite poisons every later entry, which all read absent.
      return std::isfinite(previous_) ? previous_ : kAbsent;
    }

   private:
    int period_;
    double a_;
    double sum_ = 0;
    int count_ = 0;
    double previous_ = 0;
  };

  // sma one entry at a time: next(values, i) takes the present entry i
  // (and drops entry i - period) and returns the mean, NaN where sma leaves
  // the entry absent.
  class RunningSma {
   public:
    explicit RunningSma(int period) : period_(size_t(period < 0 ? 0 : period)) {}

    double next(const Series& values, size_t i) {
      if (period_ == 0) return kAbsent;
      sum_ += *values[i];
      if (i >= period_ && values[i - period_]) sum_ -= *values[i - period_];
      return i + 1 >= period_ && std::isfinite(sum_) ? sum_ / double(period_) : kAbsent;
    }

   private:
    size_t period_;
    double sum_ = 0;
  };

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
