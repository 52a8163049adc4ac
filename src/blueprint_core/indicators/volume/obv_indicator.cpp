#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <cmath>

namespace kw::indicators {

// No volume: each rise adds its size (at least 1.0), each fall takes it
// away. The total counts evaluations, not bars.
Value evaluateObvIndicator(const BlueprintIndicatorContext& context) {
  const QString key = QStringLiteral("indicator.obv.value.") + context.nodeId();
  Value& state = context.runtimeState();
  double total = parseDouble(state.value(key), 0.0);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  if (s.size() > 1) {
    const double d = s.back() - s[s.size() - 2];
    const double step = std::abs(d) > kNearZero ? std::abs(d) : 1.0;
    if (d > 0.0) total += step;
    if (d < 0.0) total -= step;
  }
  state.insert(key, total);
  return context.output({{QStringLiteral("value"), total}});
}

}  // namespace kw::indicators
