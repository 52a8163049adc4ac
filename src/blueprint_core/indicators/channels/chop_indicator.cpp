#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value evaluateChopIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 14, 2, 300);
  const BlueprintIndicatorContext::PriceSeries prices = context.priceInputs();
  return context.output({{QStringLiteral("value"), chop(prices.close.asRealSeries(), prices.high.asRealSeries(),
                                                        prices.low.asRealSeries(), period)}});
}

}  // namespace kw::indicators
