#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value evaluateHighestIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 20, 1, 500);
  const Value input = context.seriesInput();
  return context.output({{QStringLiteral("value"), highestValue(input.asRealSeries(), period)}});
}

}  // namespace kw::indicators
