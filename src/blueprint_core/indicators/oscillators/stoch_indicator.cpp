#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"
#include "blueprint_core/indicators/oscillators/stochastic_lines.h"

namespace kw::indicators {

// Raw %K comes from the one input series; %K and %D smooth over the node's
// own past evaluations, so each evaluation advances both histories.
Value evaluateStochIndicator(const BlueprintIndicatorContext& context) {
  const StochasticPeriods periods = readStochasticPeriods(context);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const double raw = rangePosition(tailWindow(s, periods.period), s.back());
  return smoothedStochasticLines(context, QStringLiteral("indicator.stoch."), raw, periods);
}

}  // namespace kw::indicators
