/*
 * Turns one input series into the MACD line, its signal and their difference, each returned as a
 * whole series together with its last value.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

namespace kw::indicators {

// Nothing forces the fast period below the slow one.
Value evaluateMacdIndicator(const BlueprintIndicatorContext& context) {
  const int fastPeriod = context.intParam(QStringLiteral("fastPeriod"), 12, 2, 300);
  const int slowPeriod = context.intParam(QStringLiteral("slowPeriod"), 26, 2, 300);
  const int signalPeriod = context.intParam(QStringLiteral("signalPeriod"), 9, 2, 200);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  MacdLines lines = macdSeries(s, fastPeriod, slowPeriod, signalPeriod);
  // The three lines are moved out, so `lines` must not be read after this. An empty input gives
  // 0.0 as each last value.
  return Value::object({{QStringLiteral("macd"), indicatorSeriesValue(std::move(lines.macd))},
                        {QStringLiteral("signal"), indicatorSeriesValue(std::move(lines.signal))},
                        {QStringLiteral("hist"), indicatorSeriesValue(std::move(lines.hist))}});
}

}  // namespace kw::indicators
