/*
 * Advances a trailing stop and returns its level and direction. Trend, stop, extreme point and
 * acceleration factor are loaded from the runtime state, the stop is moved toward the extreme or
 * the trend is flipped, and all four are stored again for the next call.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>

namespace kw::indicators {

// One step per evaluation from the stored state, on closes only: the result
// depends on how often the node has been evaluated, not on the input length.
// The SAR is bounded by the previous close.
Value evaluateParabolicSarIndicator(const BlueprintIndicatorContext& context) {
  const double afStart = context.doubleParam(QStringLiteral("afStart"), 0.02, 0.001, 1.0);
  const double afStep = context.doubleParam(QStringLiteral("afStep"), 0.02, 0.001, 1.0);
  const double afMax = context.doubleParam(QStringLiteral("afMax"), 0.2, 0.01, 2.0);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const double c = lastValue(s);
  const double pc = s.size() >= 2 ? s[s.size() - 2] : c;

  const QString& id = context.nodeId();
  Value& state = context.runtimeState();
  // The node id ends each key, so nodes sharing one state keep separate values.
  const QString trendKey = QStringLiteral("indicator.psar.trend.") + id;
  const QString sarKey = QStringLiteral("indicator.psar.sar.") + id;
  const QString epKey = QStringLiteral("indicator.psar.ep.") + id;
  const QString afKey = QStringLiteral("indicator.psar.af.") + id;
  // Without stored values the trend follows the last change, with a tie counting as up; the stop
  // starts at the previous close and the extreme at the further close in the trend's direction.
  qint64 trend = parseInt(state.value(trendKey), c >= pc ? 1 : -1);
  double sar = parseDouble(state.value(sarKey), pc);
  double ep = parseDouble(state.value(epKey), trend < 0 ? std::min(c, pc) : std::max(c, pc));
  double af = parseDouble(state.value(afKey), afStart);

  // A stop of 100, an extreme of 110 and a factor of 0.02 give 100.2.
  double next = sar + (ep - sar) * af;
  if (trend < 0) {
    next = std::max(next, pc);
    if (c > next) {
      trend = 1;
      // On a flip the stop jumps to the old extreme, so this must run before ep is overwritten.
      sar = ep;
      ep = c;
      af = afStart;
    } else {
      sar = next;
      if (c < ep) {
        ep = c;
        // Only a new extreme speeds the stop up, for example from 0.02 to 0.04, and never beyond
        // afMax.
        af = std::min(af + afStep, afMax);
      }
    }
  } else {
    // Mirror of the falling case: the stop stays at or below the previous close, and a close equal
    // to it does not flip the trend.
    next = std::min(next, pc);
    if (c < next) {
      trend = -1;
      sar = ep;
      ep = c;
      af = afStart;
    } else {
      sar = next;
      if (c > ep) {
        ep = c;
        af = std::min(af + afStep, afMax);
      }
    }
  }

  state.insert(sarKey, sar);
  state.insert(epKey, ep);
  state.insert(afKey, af);
  state.insert(trendKey, trend);
  return context.output({{QStringLiteral("value"), sar}, {QStringLiteral("trend"), static_cast<double>(trend)}});
}

}  // namespace kw::indicators
