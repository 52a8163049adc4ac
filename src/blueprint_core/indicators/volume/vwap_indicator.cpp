#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

// The system's "VWAP" is a linearly weighted average of the one series; no
// volume enters.
Value evaluateVwapIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 20, 2, 500);
  const Value input = context.seriesInput();
  return Value::object(
      {{QStringLiteral("value"), indicatorSeriesValue(vwapApproxSeries(input.asRealSeries(), period))}});
}

}  // namespace kw::indicators
