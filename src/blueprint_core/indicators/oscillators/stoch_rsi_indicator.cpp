#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"
#include "blueprint_core/indicators/oscillators/stochastic_lines.h"

namespace kw::indicators {

// The RSI's range is built from the node's own past evaluations, so the
// oscillator needs `period` evaluations to see a full window.
Value evaluateStochRsiIndicator(const BlueprintIndicatorContext& context) {
  const StochasticPeriods periods = readStochasticPeriods(context);
  const Value input = context.seriesInput();
  const double r = rsi(input.asRealSeries(), periods.period);
  const Value rsiHistory = context.appendStateValue(QStringLiteral("indicator.stochrsi.source.") + context.nodeId(), r);
  const double raw = rangePosition(tailWindow(rsiHistory.asRealSeries(), periods.period), r);
  return smoothedStochasticLines(context, QStringLiteral("indicator.stochrsi."), raw, periods);
}

}  // namespace kw::indicators
