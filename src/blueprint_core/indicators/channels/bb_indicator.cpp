#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

// The band width is fixed at two population deviations: the node has no
// multiplier.
Value evaluateBbIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 20, 2, 300);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  RealSeries middle = smaSeries(s, period);
  RealSeries width = rollingStddevSeriesAround(s, period, middle);
  return bandsValue(std::move(middle), std::move(width), 2.0);
}

}  // namespace kw::indicators
