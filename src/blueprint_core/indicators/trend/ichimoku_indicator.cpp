/*
 * Reduces one series to five scalar readings, using the highest and lowest values of that same
 * series where separate highs and lows might be expected. Three are midpoints over different
 * periods, one averages two of those, and one is an earlier value.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

// The lines of the current bar from one series; nothing is shifted forward.
Value evaluateIchimokuIndicator(const BlueprintIndicatorContext& context) {
  const int conversionPeriod = context.intParam(QStringLiteral("conversionPeriod"), 9, 2, 300);
  const int basePeriod = context.intParam(QStringLiteral("basePeriod"), 26, 2, 500);
  const int spanBPeriod = context.intParam(QStringLiteral("spanBPeriod"), 52, 2, 500);
  const int displacement = context.intParam(QStringLiteral("displacement"), 26, 1, 200);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  // Halfway between the extremes: a highest of 110 and a lowest of 100 give 105.
  auto mid = [&](int period) { return (highestValue(s, period) + lowestValue(s, period)) / 2.0; };
  const double conversion = mid(conversionPeriod);
  const double base = mid(basePeriod);
  // Too short a series falls back to its first element. The argument of value_or is evaluated in
  // either case, so s must not be empty.
  const double lagging = valueStepsBack(s, displacement).value_or(s[0]);
  return Value::object({{QStringLiteral("conversion"), conversion},
                        {QStringLiteral("base"), base},
                        {QStringLiteral("spanA"), (conversion + base) / 2.0},
                        {QStringLiteral("spanB"), mid(spanBPeriod)},
                        {QStringLiteral("lagging"), lagging}});
}

}  // namespace kw::indicators
