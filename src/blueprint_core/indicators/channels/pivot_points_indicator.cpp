#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value evaluatePivotPointsIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 20, 2, 500);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const double h = highestValue(s, period);
  const double lo = lowestValue(s, period);
  const double c = lastValue(s);
  const double pp = (h + lo + c) / 3.0;
  return context.output({{QStringLiteral("pp"), pp},
                         {QStringLiteral("r1"), 2.0 * pp - lo},
                         {QStringLiteral("r2"), pp + (h - lo)},
                         {QStringLiteral("r3"), h + 2.0 * (pp - lo)},
                         {QStringLiteral("s1"), 2.0 * pp - h},
                         {QStringLiteral("s2"), pp - (h - lo)},
                         {QStringLiteral("s3"), lo - 2.0 * (h - pp)}});
}

}  // namespace kw::indicators
