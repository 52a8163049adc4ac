#pragma once

namespace kw {

// Periods the indicators accept: from 1 to 5,000. With the running forms a
// series costs the same at any period, but a larger window is never a useful
// setting and would make the windowed means (CCI) quadratic.
struct IndicatorPeriod {
  static constexpr int kMax = 5000;
  static constexpr bool isValid(int period) { return period > 0 && period <= kMax; }
  // Stores a valid period into the field; false (nothing changes) for any other.
  static constexpr bool assign(int& field, int period) {
    if (!isValid(period)) return false;
    field = period;
    return true;
  }
};

}  // namespace kw
