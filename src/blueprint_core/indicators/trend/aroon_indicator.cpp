#include "blueprint_core/indicators/indicator_context.h"
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>

namespace kw::indicators {

// A high on the newest element gives 100, on the oldest of the window
// 100 / n, never 0; the later index wins ties.
Value evaluateAroonIndicator(const BlueprintIndicatorContext& context) {
  const int period = context.intParam(QStringLiteral("period"), 25, 2, 500);
  const Value input = context.seriesInput();
  const SeriesView window = tailWindow(input.asRealSeries(), period);
  size_t highIndex = 0;
  size_t lowIndex = 0;
  for (size_t i = 1; i < window.size(); ++i) {
    if (window[i] >= window[highIndex]) highIndex = i;
    if (window[i] <= window[lowIndex]) lowIndex = i;
  }
  const double n = static_cast<double>(window.size());
  const double up = std::clamp(100.0 * static_cast<double>(highIndex + 1) / n, 0.0, 100.0);
  const double down = std::clamp(100.0 * static_cast<double>(lowIndex + 1) / n, 0.0, 100.0);
  return context.output(
      {{QStringLiteral("up"), up}, {QStringLiteral("down"), down}, {QStringLiteral("oscillator"), up - down}});
}

}  // namespace kw::indicators
