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

SlidingWindowExtremes::CandleWindows SlidingWindowExtremes::ofCandles(std::span<const KLineEntity> candles,
                                                                     int period) {
  CandleWindows windows{std::vector<double>(candles.size()), std::vector<double>(candles.size())};
  RunningHigh highest(period, candles.size());
  RunningLow lowest(period, candles.size());
  for (size_t i = 0; i < candles.size(); ++i) {
    windows.highest[i] = highest.next(i, candles[i].high);
    windows.lowest[i] = lowest.next(i, candles[i].low);
  }
  return windows;
}

}  // namespace kw
