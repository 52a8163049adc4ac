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
  RunningSma mean(period);
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    const double v = mean.next(values, i);
    if (!std::isnan(v)) out[i] = v;
  }
  return out;
}

}  // namespace kw
