/*
 * Takes the change over `period` steps at every element that has one, smooths these changes with
 * an EMA and derives the bull and bear flags from the sign of the result.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

Value evaluateSmoothedMomentumIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 10, 1, 500);
  const int smooth = context.intParam(QStringLiteral("smooth"), 3, 1, 200);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const size_t back = static_cast<size_t>(period);
  double momentum = 0.0;
  double value = 0.0;
  if (back < s.size()) {
    // Five values with period 2 give three changes, the first being s[2] - s[0], which also seeds
    // the EMA. With smooth 1 the EMA equals the last change.
    RealSeries changes(s.size() - back);
    for (size_t i = back; i < s.size(); ++i) changes[i - back] = s[i] - s[i - back];
    momentum = changes.back();
    value = ema(changes, smooth);
  }
  // At exactly 0.0, as for a short series, neither flag is set.
  return context.output({{QStringLiteral("momentum"), momentum},
                         {QStringLiteral("value"), value},
                         {QStringLiteral("bull"), value > 0.0},
                         {QStringLiteral("bear"), value < 0.0}});
}

}  // namespace kw::indicators
