#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

// Only "series" is read, also when the node's high, low or close ports are
// wired.
Value evaluateRsiIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 14, 2, 300);
  const Value input = context.seriesInput();
  return Value::object(
      {{QStringLiteral("value"), indicatorSeriesValue(rsiSeries(input.asRealSeries(), period), 50.0)}});
}

}  // namespace kw::indicators
