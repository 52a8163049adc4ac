/*
 * Feeds the node's close, high and low series to the shared adx routine and returns its single
 * result through the context's output.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value adxOutput(const BlueprintIndicatorContext& context, SeriesView close, SeriesView high, SeriesView low,
                int period) {
  return context.output({{QStringLiteral("value"), adx(close, high, low, period)}});
}

Value evaluateAdxIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 14, 2, 300);
  const BlueprintIndicatorContext::PriceSeries prices = context.priceInputs();
  // The views own no data, so `prices` has to stay alive until adxOutput returns.
  return adxOutput(context, prices.close.asRealSeries(), prices.high.asRealSeries(), prices.low.asRealSeries(), period);
}

}  // namespace kw::indicators
