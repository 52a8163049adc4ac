/*
 * Computes an adaptive average over the input series, then compares its last value with one
 * slopeLookback steps earlier to get a slope and a direction of 1, -1 or 0.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value evaluateKamaIndicator(const BlueprintIndicatorContext& context) {
  const int erPeriod = context.intParam(QStringLiteral("erPeriod"), 10, 2, 200);
  const int fastPeriod = context.intParam(QStringLiteral("fastPeriod"), 2, 1, 50);
  const int slowPeriod = context.intParam(QStringLiteral("slowPeriod"), 30, 2, 300);
  const int slopeLookback = context.intParam(QStringLiteral("slopeLookback"), 5, 1, 50);
  const Value input = context.seriesInput();
  RealSeries kama = kamaSeries(input.asRealSeries(), erPeriod, fastPeriod, slowPeriod);
  const double last = lastValue(kama);
  // With too little history previous equals last, which makes both slope and trend 0.
  const double previous = valueStepsBack(kama, slopeLookback).value_or(last);
  const double slope = last - previous;
  // Slopes within kNearZero of zero count as flat, so rounding noise does not set a direction.
  const double trend = slope > kNearZero ? 1.0 : slope < -kNearZero ? -1.0 : 0.0;
  // Moving kama out is fine here because last and previous were already taken from it as plain
  // doubles.
  return Value::object({{QStringLiteral("value"), indicatorSeriesValue(std::move(kama))},
                        {QStringLiteral("previous"), previous},
                        {QStringLiteral("slope"), slope},
                        {QStringLiteral("trend"), trend}});
}

}  // namespace kw::indicators
