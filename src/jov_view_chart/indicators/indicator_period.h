#pragma once

namespace kw {

// Periods the indicators accept: any whole number above 0. Every series is
// one pass whatever the period, and a window longer than the candles simply
// covers all of them (or gives no value, as each indicator says).
struct IndicatorPeriod {
  static constexpr bool isValid(int period) { return period > 0; }
  // Stores a valid period into the field; false (nothing changes) for any other.
  static constexpr bool assign(int& field, int period) {
    if (!isValid(period)) return false;
    field = period;
    return true;
  }
};

}  // namespace kw
