/*
 * Smooths a raw reading in two stages, each appending to a history in the node's state and
 * averaging its newest entries.
 */
#include "blueprint_core/indicators/oscillators/stochastic_lines.h"

#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>

namespace kw::indicators {

StochasticPeriods readStochasticPeriods(const BlueprintIndicatorContext& context) {
  return {context.intParam(QStringLiteral("period"), 14, 2, 300),
          context.intParam(QStringLiteral("smoothK"), 3, 1, 100),
          context.intParam(QStringLiteral("smoothD"), 3, 1, 100)};
}

Value smoothedStochasticLines(const BlueprintIndicatorContext& context, const QString& statePrefix, double raw,
                              const StochasticPeriods& periods) {
  const QString& id = context.nodeId();
  // Appended before averaging, so the current reading counts: after 20, 50 and 80 with smoothK 3,
  // %K is 50. With fewer readings the mean covers those there are, so the first %K is the raw
  // value itself.
  const Value rawHistory = context.appendStateValue(statePrefix + QStringLiteral("k.") + id, raw);
  const double k = std::clamp(sma(rawHistory.asRealSeries(), periods.smoothK), 0.0, 100.0);
  // The clamped %K is what %D averages, so this stage has to follow the first.
  const Value kHistory = context.appendStateValue(statePrefix + QStringLiteral("d.") + id, k);
  const double d = std::clamp(sma(kHistory.asRealSeries(), periods.smoothD), 0.0, 100.0);
  return Value::object({{QStringLiteral("k"), k}, {QStringLiteral("d"), d}});
}

}  // namespace kw::indicators
