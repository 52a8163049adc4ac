#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>

namespace kw::indicators {

namespace {

// Where `value` stands in the window's range, in percent; 50.0 for a flat
// window.
double rangePosition(SeriesView window, double value) {
  double hh = window[0];
  double ll = window[0];
  for (double x : window) {
    if (x > hh) hh = x;
    if (x < ll) ll = x;
  }
  const double range = hh - ll;
  return range > kNearZero ? std::clamp((value - ll) / range * 100.0, 0.0, 100.0) : 50.0;
}

}  // namespace

// Raw %K comes from the one input series; %K and %D smooth over the node's
// own past evaluations, so each evaluation advances both histories.
Value evaluateStochIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 14, 2, 300);
  const int smoothK = context.intParam(QStringLiteral("smoothK"), 3, 1, 100);
  const int smoothD = context.intParam(QStringLiteral("smoothD"), 3, 1, 100);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const double raw = rangePosition(tailWindow(s, period), s.back());
  const QString& id = context.nodeId();
  const Value rawHistory = context.appendStateValue(QStringLiteral("indicator.stoch.k.") + id, raw);
  const double k = std::clamp(sma(rawHistory.asRealSeries(), smoothK), 0.0, 100.0);
  const Value kHistory = context.appendStateValue(QStringLiteral("indicator.stoch.d.") + id, k);
  const double d = std::clamp(sma(kHistory.asRealSeries(), smoothD), 0.0, 100.0);
  return Value::object({{QStringLiteral("k"), k}, {QStringLiteral("d"), d}});
}

}  // namespace kw::indicators
