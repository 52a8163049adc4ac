#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

// Highs and lows come from the one input series (the closes of a bundle).
Value evaluateDonchianIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 20, 2, 500);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  RealSeries upper = highestSeries(s, period);
  RealSeries lower = lowestSeries(s, period);
  RealSeries middle(upper.size());
  for (size_t i = 0; i < upper.size(); ++i) middle[i] = (upper[i] + lower[i]) / 2.0;
  return channelValue(std::move(upper), std::move(middle), std::move(lower));
}

}  // namespace kw::indicators
