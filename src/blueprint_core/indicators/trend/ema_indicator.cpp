/*
 * Hands the node's input series and period to emaSeries and returns the resulting series as the
 * one output, value; no runtime state is read or written.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value evaluateEmaIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 21, 2, 500);
  const Value input = context.seriesInput();
  return Value::object({{QStringLiteral("value"), indicatorSeriesValue(emaSeries(input.asRealSeries(), period))}});
}

}  // namespace kw::indicators
