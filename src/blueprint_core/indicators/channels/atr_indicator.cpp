#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

// The system's ATR: the plain mean of the absolute changes of one series
// (the closes), not a true range of highs and lows.
Value evaluateAtrIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 14, 2, 300);
  const Value input = context.seriesInput();
  return context.output({{QStringLiteral("value"), atr(input.asRealSeries(), period)}});
}

}  // namespace kw::indicators
