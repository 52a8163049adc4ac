#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value evaluateRocIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 12, 1, 500);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const std::optional<double> base = valueStepsBack(s, period);
  const double value = base ? safeDivide(s.back() - *base, *base) * 100.0 : 0.0;
  return context.output({{QStringLiteral("value"), value}});
}

}  // namespace kw::indicators
