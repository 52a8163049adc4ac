#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

// Averages whatever series it is wired to, typically the candle volumes.
Value evaluateVolumeIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 20, 2, 300);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  return context.output({{QStringLiteral("value"), s.back()}, {QStringLiteral("average"), sma(s, period)}});
}

}  // namespace kw::indicators
