/*
 * Recomputes the whole line and its trend from the input series on each call. An ATR series feeds
 * supertrendFrom, which fills both result series; the last trend and the final bands also go to
 * the runtime state, while the two series are the node's outputs.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>

namespace kw::indicators {

// The last trend and bands are written to the state for whoever reads
// them, and not read back.
void writeSupertrendState(Value& state, const QString& nodeId, double trend, double upper, double lower) {
  state.insert(QStringLiteral("indicator.supertrend.trend.") + nodeId, trend);
  state.insert(QStringLiteral("indicator.supertrend.upper.") + nodeId, upper);
  state.insert(QStringLiteral("indicator.supertrend.lower.") + nodeId, lower);
}

Value evaluateSupertrendIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 10, 2, 300);
  const double f = context.doubleParam(QStringLiteral("multiplier"), 3.0, 0.1, 20.0);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const RealSeries a = atrSeries(s, period);
  // Both are sized before the call because supertrendFrom receives bare pointers and cannot grow
  // them.
  RealSeries line(s.size());
  RealSeries trends(s.size());
  // Starts at index 0 with empty bands and a trend of 1.0, so nothing carries over from an earlier
  // evaluation.
  const SupertrendBands bands = supertrendFrom(s, a, f, 0, {}, 1.0, line.data(), trends.data());
  // Read before trends is moved into the result below; the state and the output both use it.
  const double trend = lastValue(trends, 1.0);
  writeSupertrendState(context.runtimeState(), context.nodeId(), trend, bands.upper, bands.lower);
  const double lastClose = lastValue(s);
  return Value::object({{QStringLiteral("value"), indicatorSeriesValue(std::move(line), lastClose)},
                        {QStringLiteral("trend"), indicatorSeriesValue(std::move(trends), trend)}});
}

}  // namespace kw::indicators
