#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <span>
#include <vector>

namespace kw {

// The lowest and highest value of each trailing window by monotonic deques:
// each value enters and leaves once, so a series costs the same at any
// period, and every entry equals the window's own scan exactly (only
// comparisons, no arithmetic).
struct SlidingWindowExtremes {
  // Entry i is the extreme of values[max(0, i - period + 1) .. i]; NaN
  // values are left out, and a window holding nothing else gives NaN. A
  // period below 1 counts as 1.
  static std::vector<double> lows(std::span<const double> values, int period);
  static std::vector<double> highs(std::span<const double> values, int period);

  // The highest high and lowest low of each trailing window of candles.
  struct CandleWindows {
    std::vector<double> highest;
    std::vector<double> lowest;
  };
  static CandleWindows ofCandles(std::span<const KLineEntity> candles, int period);
};

}  // namespace kw
