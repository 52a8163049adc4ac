/*
 * Runs a whole series through the header's running window, feeding the values in index order as
 * the deque requires, so each entry matches what a one-pass caller gets from next().
 */
#include "jov_view_chart/indicators/sliding_window_extremes.h"

namespace kw {
namespace {

template <typename Window>
std::vector<double> extremes(std::span<const double> values, int period) {
  std::vector<double> out(values.size());
  Window window(period, values.size());
  for (size_t i = 0; i < values.size(); ++i) out[i] = window.next(i, values[i]);
  return out;
}

}  // namespace

std::vector<double> SlidingWindowExtremes::lows(std::span<const double> values, int period) {
  return extremes<RunningLow>(values, period);
}

std::vector<double> SlidingWindowExtremes::highs(std::span<const double> values, int period) {
  return extremes<RunningHigh>(values, period);
}

}  // namespace kw
