#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace kw {

// The lowest and highest value of each trailing window by monotonic deques:
// each value enters and leaves once, so a series costs the same at any
// period, and every entry equals the window's own scan exactly (only
// comparisons, no arithmetic).
struct SlidingWindowExtremes {
  // The deque one value at a time, for kinds that compute their lines in
  // one pass over the candles. A window holds at most `period` candidates,
  // so they live in a ring of that size (a power of two, for the wrap).
  // `Before(a, b)`: a is at least as extreme as b, so b can never be the
  // window's answer while a stays.
  template <typename Before>
  class Running {
   public:
    // `count`: how many values will come (the ring need not outgrow them).
    Running(int period, size_t count)
        : window_(size_t(period < 1 ? 1 : period)),
          mask_(std::bit_ceil(std::max<size_t>(std::min(window_, count), 1)) - 1),
          ring_(mask_ + 1) {}

    // The extreme of the window ending at index i after values[i] (NaN is
    // left out), NaN when the window holds nothing else. Indices come in
    // order, one call each.
    double next(size_t i, double value) {
      if (head_ != tail_ && ring_[head_ & mask_].index + window_ <= i) ++head_;
      if (!std::isnan(value)) {
        while (head_ != tail_ && Before()(value, ring_[(tail_ - 1) & mask_].value)) --tail_;
        ring_[tail_++ & mask_] = {i, value};
      }
      return head_ != tail_ ? ring_[head_ & mask_].value : std::numeric_limits<double>::quiet_NaN();
    }

   private:
    struct Candidate {
      size_t index;
      double value;
    };
    size_t window_;
    size_t mask_;
    std::vector<Candidate> ring_;
    size_t head_ = 0;
    size_t tail_ = 0;
  };
  using RunningHigh = Running<std::greater_equal<double>>;
  using RunningLow = Running<std::less_equal<double>>;

  // Entry i is the extreme of values[max(0, i - period + 1) .. i]; NaN
  // values are left out, and a window holding nothing else gives NaN. A
  // period below 1 counts as 1.
  static std::vector<double> lows(std::span<const double> values, int period);
  static std::vector<double> highs(std::span<const double> values, int period);
};

}  // namespace kw
