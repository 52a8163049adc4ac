#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

// The channel width is the average change of the same single series, not a
// true range of highs and lows.
Value evaluateKeltnerIndicator(const BlueprintIndicatorContext& context) {
  const int emaPeriod = context.intParam(QStringLiteral("emaPeriod"), 20, 2, 300);
  const int atrPeriod = context.intParam(QStringLiteral("atrPeriod"), 10, 2, 300);
  const double multiplier = context.doubleParam(QStringLiteral("multiplier"), 2.0, 0.1, 20.0);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  return bandsValue(emaSeries(s, emaPeriod), atrSeries(s, atrPeriod), multiplier);
}

}  // namespace kw::indicators
