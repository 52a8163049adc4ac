/*
 * Weighs rising against falling flow over the last `period` steps of one series and reports the
 * balance as a number from 0 to 100, with 50 for no data.
 */
#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>
#include <cmath>

namespace kw::indicators {

// No volume: each step's flow is the price weighted by its change plus one;
// an unchanged value counts as positive flow.
Value evaluateMfiIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 14, 2, 300);
  const Value input = context.seriesInput();
  const RealSeries& s = input.asRealSeries();
  const size_t length = s.size();
  double value = 50.0;
  if (length >= 2) {
    const size_t p = static_cast<size_t>(period);
    // A step needs its predecessor, so the first is 1 at the earliest: with period 14, 20 values
    // use steps 6 to 19 and 10 values use steps 1 to 9.
    const size_t start = length > p ? length - p : 1;
    double positive = 0.0;
    double negative = 0.0;
    for (size_t i = start; i < length; ++i) {
      const double flow = (std::abs(s[i] - s[i - 1]) + 1.0) * s[i];
      if (s[i] >= s[i - 1]) {
        positive += flow;
      } else {
        negative += flow;
      }
    }
    // Flows of 36 up and 12 down give 100 - 100 / 4 = 75. Without falling flow the ratio has no
    // divisor.
    if (negative > kNearZero) {
      value = std::clamp(100.0 - 100.0 / (positive / negative + 1.0), 0.0, 100.0);
    } else {
      value = positive > kNearZero ? 100.0 : 50.0;
    }
  }
  return context.output({{QStringLiteral("value"), value}});
}

}  // namespace kw::indicators
