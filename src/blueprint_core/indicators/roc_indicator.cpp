/*
 * Gives the percentage change between the last element and the one `period` places before it.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value evaluateRocIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 12, 1, 500);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const size_t back = static_cast<size_t>(period);
  double value = 0.0;
  if (back < s.size()) {
    // The length test above keeps this index in range; with 13 elements and period 12 it is 0. A
    // base near zero yields 0.0.
    const double base = s[s.size() - back - 1];
    value = safeDivide(s.back() - base, base) * 100.0;
  }
  return Value::object({{QStringLiteral("value"), value}});
}

}  // namespace kw::indicators
