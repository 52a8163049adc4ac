#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <cmath>
#include <span>

namespace kw {

// Splits a candle list into runs of candles whose high, low and close are
// all finite, for recursive series that one bad price would poison for
// good: each run is computed afresh, the candles between runs get nothing.
struct FiniteCandleRuns {
  static bool usable(const KLineEntity& c) {
    return std::isfinite(c.high) && std::isfinite(c.low) && std::isfinite(c.close);
  }

  // fn(first index of the run, the run's candles) for each run in order.
  template <typename Fn>
  static void forEach(std::span<const KLineEntity> candles, Fn&& fn) {
    size_t begin = 0;
    while (begin < candles.size()) {
      if (!usable(candles[begin])) {
        ++begin;
        continue;
      }
      size_t end = begin;
      while (end < candles.size() && usable(candles[end])) ++end;
      fn(begin, candles.subspan(begin, end - begin));
      begin = end;
    }
  }
};

}  // namespace kw
