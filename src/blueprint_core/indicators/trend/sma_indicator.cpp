/*
 * Hands the node's input series and period to smaSeries and returns the resulting series as the
 * one output, value; no runtime state is read or written.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value evaluateSmaIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 20, 2, 500);
  const Value input = context.seriesInput();
  return Value::object({{QStringLiteral("value"), indicatorSeriesValue(smaSeries(input.asRealSeries(), period))}});
}

}  // namespace kw::indicators
