#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>

namespace kw::indicators {

// Recomputed from the input on every evaluation; the last trend and bands
// are written to the state for whoever reads them, and not read back.
Value evaluateSupertrendIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 10, 2, 300);
  const double f = context.doubleParam(QStringLiteral("multiplier"), 3.0, 0.1, 20.0);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const RealSeries a = atrSeries(s, period);
  const size_t length = s.size();

  double upper = s[0] + a[0] * f;
  double lower = s[0] - a[0] * f;
  double trend = 1.0;
  RealSeries line(length);
  RealSeries trends(length);
  for (size_t i = 0; i < length; ++i) {
    const double pc = s[i == 0 ? 0 : i - 1];
    const double basicUpper = s[i] + a[i] * f;
    const double basicLower = s[i] - a[i] * f;
    const double finalUpper = pc <= upper ? std::min(basicUpper, upper) : basicUpper;
    const double finalLower = pc >= lower ? std::max(basicLower, lower) : basicLower;
    if (s[i] > finalUpper) {
      trend = 1.0;
    } else if (s[i] < finalLower) {
      trend = -1.0;
    }
    line[i] = trend == -1.0 ? finalUpper : finalLower;
    trends[i] = trend;
    upper = finalUpper;
    lower = finalLower;
  }

  const QString& id = context.nodeId();
  Value& state = context.runtimeState();
  state.insert(QStringLiteral("indicator.supertrend.trend.") + id, lastValue(trends, 1.0));
  state.insert(QStringLiteral("indicator.supertrend.upper.") + id, upper);
  state.insert(QStringLiteral("indicator.supertrend.lower.") + id, lower);
  const double lastClose = lastValue(s);
  return Value::object({{QStringLiteral("value"), indicatorSeriesValue(std::move(line), lastClose)},
                        {QStringLiteral("trend"), indicatorSeriesValue(std::move(trends), trend)}});
}

}  // namespace kw::indicators
