#include "jov_view_chart/indicators/sliding_window_extremes.h"

#include <cmath>
#include <deque>
#include <functional>
#include <limits>

namespace kw {
namespace {

// `before(a, b)`: a is at least as extreme as b, so b can never be the window's answer while a stays.
template <typename Before>
std::vector<double> extremes(std::span<const double> values, int period, Before before) {
  const size_t window = size_t(period < 1 ? 1 : period);
  std::vector<double> out(values.size(), std::numeric_limits<double>::quiet_NaN());
  std::deque<size_t> candidates;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isnan(values[i])) {
      while (!candidates.empty() && before(values[i], values[candidates.back()])) candidates.pop_back();
      candidates.push_back(i);
    }
    while (!candidates.empty() && candidates.front() + window <= i) candidates.pop_front();
    if (!candidates.empty()) out[i] = values[candidates.front()];
  }
  return out;
}

}  // namespace

std::vector<double> SlidingWindowExtremes::lows(std::span<const double> values, int period) {
  return extremes(values, period, std::less_equal<double>());
}

std::vector<double> SlidingWindowExtremes::highs(std::span<const double> values, int period) {
  return extremes(values, period, std::greater_equal<double>());
}

SlidingWindowExtremes::CandleWindows SlidingWindowExtremes::ofCandles(std::span<const KLineEntity> candles,
                                                                     int period) {
  std::vector<double> highs(candles.size());
  std::vector<double> lows(candles.size());
  for (size_t i = 0; i < candles.size(); ++i) {
    highs[i] = candles[i].high;
    lows[i] = candles[i].low;
  }
  return {SlidingWindowExtremes::highs(highs, period), SlidingWindowExtremes::lows(lows, period)};
}

}  // namespace kw
