#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <cmath>

namespace kw::indicators {

// The typical price is not formed: the one input series is used.
Value evaluateCciIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 20, 2, 300);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const SeriesView window = tailWindow(s, period);
  const double mean = sma(window, period);
  const double md = meanAbsoluteDeviation(window, mean) * 0.015;
  const double value = std::abs(md) > kNearZero ? (s.back() - mean) / md : 0.0;
  return context.output({{QStringLiteral("value"), value}});
}

}  // namespace kw::indicators
