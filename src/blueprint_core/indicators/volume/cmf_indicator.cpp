#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>
#include <cmath>

namespace kw::indicators {

// No volume: each step is weighted by its change plus one, and placed in the
// range of the whole window rather than of its own bar.
Value evaluateCmfIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 20, 2, 300);
  const Value input = context.seriesInput();
  const SeriesView w = tailWindow(input.asRealSeries(), period + 1);
  double value = 0.0;
  if (w.size() >= 2) {
    const double hh = *std::max_element(w.begin(), w.end());
    const double ll = *std::min_element(w.begin(), w.end());
    const double range = hh - ll;
    double weights = 0.0;
    double flow = 0.0;
    for (size_t i = 1; i < w.size(); ++i) {
      const double weight = std::abs(w[i] - w[i - 1]) + 1.0;
      const double multiplier =
          std::abs(range) <= kNearZero ? 0.0 : std::clamp(((w[i] - ll) - (hh - w[i])) / range, -1.0, 1.0);
      weights += weight;
      flow += multiplier * weight;
    }
    value = safeDivide(flow, weights);
  }
  return context.output({{QStringLiteral("value"), value}});
}

}  // namespace kw::indicators
