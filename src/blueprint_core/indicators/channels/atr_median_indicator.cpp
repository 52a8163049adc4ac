#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>
#include <cmath>

namespace kw::indicators {

Value evaluateAtrMedianIndicator(const BlueprintIndicatorContext& context) {
  const int atrPeriod = context.intParam(QStringLiteral("atrPeriod"), 14, 2, 300);
  const int medianPeriod = context.intParam(QStringLiteral("medianPeriod"), 50, 5, 500);
  const BlueprintIndicatorContext::PriceSeries prices = context.priceInputs();
  const RealSeries& close = prices.close.asRealSeries();
  const RealSeries& high = prices.high.asRealSeries();
  const RealSeries& low = prices.low.asRealSeries();
  const size_t m = std::min({close.size(), high.size(), low.size()});

  RealSeries tr(m);
  if (m > 0) tr[0] = std::abs(high[0] - low[0]);
  for (size_t i = 1; i < m; ++i) {
    tr[i] = std::max({std::abs(high[i] - low[i]), std::abs(high[i] - close[i - 1]), std::abs(low[i] - close[i - 1])});
  }

  // Wilder's average once there are atrPeriod true ranges, else one plain
  // mean of what there is.
  const size_t period = static_cast<size_t>(atrPeriod);
  const double dp = static_cast<double>(atrPeriod);
  RealSeries atrs;
  if (m > 0 && m < period) {
    atrs.push_back(sma(tr, static_cast<int>(m)));
  } else if (m >= period) {
    atrs.reserve(m - period + 1);
    double value = sma(SeriesView(tr).first(period), atrPeriod);
    atrs.push_back(value);
    for (size_t j = period; j < m; ++j) {
      value = (value * (dp - 1.0) + tr[j]) / dp;
      atrs.push_back(value);
    }
  }

  const SeriesView recent = tailWindow(atrs, medianPeriod);
  RealSeries sorted(recent.begin(), recent.end());
  std::sort(sorted.begin(), sorted.end());
  double median = 0.0;
  const size_t count = sorted.size();
  if (count % 2 == 1) {
    median = sorted[count / 2];
  } else if (count > 0) {
    median = (sorted[count / 2 - 1] + sorted[count / 2]) / 2.0;
  }
  return context.output({{QStringLiteral("atr"), lastValue(atrs)}, {QStringLiteral("median"), median}});
}

}  // namespace kw::indicators
