#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>

namespace kw::indicators {

Value evaluateWilliamsRIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 14, 2, 300);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const double hh = highestValue(s, period);
  const double ll = lowestValue(s, period);
  // Negated by subtraction from 0.0 so that a value at the high reads 0.0,
  // not -0.0.
  const double value = 0.0 - safeDivide(hh - s.back(), hh - ll) * 100.0;
  return context.output({{QStringLiteral("value"), std::clamp(value, -100.0, 0.0)}});
}

}  // namespace kw::indicators
