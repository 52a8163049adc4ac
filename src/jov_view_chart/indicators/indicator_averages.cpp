#include "jov_view_chart/indicators/indicator_averages.h"

#include <cmath>

namespace kw {

IndicatorAverages::Series IndicatorAverages::smaSeededEma(const Series& values, int period) {
  Series out(values.size());
  SeededEma ema(period);
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    const double v = ema.next(*values[i]);
    if (!std::isnan(v)) out[i] = v;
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
