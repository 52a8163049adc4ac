#include "jov_view_chart/indicators/indicator_averages.h"

#include <cmath>

namespace kw {

IndicatorAverages::Series IndicatorAverages::smaSeededEma(const Series& values, int period) {
  Series out(values.size());
  if (period <= 1) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i] && std::isfinite(*values[i])) out[i] = values[i];
    }
    return out;
  }
  const double a = 2.0 / (period + 1);
  double sum = 0;
  int count = 0;
  double previous = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    const double v = *values[i];
    if (count < period) {
      sum += v;
      if (++count < period) continue;
      previous = sum / period;
    } else {
      previous = v * a + previous * (1 - a);
    }
    // A value that is not finite poisons every later entry, which all read absent.
    if (std::isfinite(previous)) out[i] = previous;
  }
  return out;
}

IndicatorAverages::Series IndicatorAverages::sma(const Series& values, int period) {
  Series out(values.size());
  if (period <= 0) return out;
  const size_t p = size_t(period);
  double sum = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    sum += *values[i];
    if (i >= p && values[i - p]) sum -= *values[i - p];
    if (i + 1 >= p && std::isfinite(sum)) out[i] = sum / double(p);
  }
  return out;
}

}  // namespace kw
