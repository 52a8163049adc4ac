/*
 * Subtracts the element `period` places back from the last one and returns that single number.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value evaluateMomentumIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 10, 1, 500);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const size_t back = static_cast<size_t>(period);
  // Needs period + 1 elements: for period 10, ten give 0.0 and eleven give s[10] - s[0]. The
  // length test also keeps the unsigned index from wrapping.
  const double value = back >= s.size() ? 0.0 : s.back() - s[s.size() - back - 1];
  return Value::object({{QStringLiteral("value"), value}});
}

}  // namespace kw::indicators
