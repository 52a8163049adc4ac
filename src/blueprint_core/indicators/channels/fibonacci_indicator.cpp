#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

// Levels count upward from the window's low.
Value evaluateFibonacciIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 100, 5, 1000);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const double lo = lowestValue(s, period);
  const double hi = highestValue(s, period);
  const double d = hi - lo;
  return context.output({{QStringLiteral("level0"), lo},
                         {QStringLiteral("level236"), lo + 0.236 * d},
                         {QStringLiteral("level382"), lo + 0.382 * d},
                         {QStringLiteral("level500"), lo + 0.5 * d},
                         {QStringLiteral("level618"), lo + 0.618 * d},
                         {QStringLiteral("level786"), lo + 0.786 * d},
                         {QStringLiteral("level100"), hi}});
}

}  // namespace kw::indicators
