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
  RealSeries upper = rollingStddevSeries(s, period);
  RealSeries lower(upper.size());
  for (size_t i = 0; i < middle.size(); ++i) {
    const double width = 2.0 * upper[i];
    lower[i] = middle[i] - width;
    upper[i] = middle[i] + width;
  }
  return Value::object({{QStringLiteral("upper"), indicatorSeriesValue(std::move(upper))},
                        {QStringLiteral("middle"), indicatorSeriesValue(std::move(middle))},
                        {QStringLiteral("lower"), indicatorSeriesValue(std::move(lower))}});
}

}  // namespace kw::indicators
