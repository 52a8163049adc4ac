/*
 * Scores how recently the highest and lowest values of a trailing window occurred, and packs that
 * calculation into one static kernel which the shared series evaluator runs. The three results are
 * written in the same order as the kernel's port names.
 */
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_kernels.h"

#include <algorithm>

namespace kw::indicators {

namespace {

constexpr auto aroonOf = [](SeriesView s, int period, double* out) {
  const SeriesView window = tailWindow(s, period);
  size_t highIndex = 0;
  size_t lowIndex = 0;
  for (size_t i = 1; i < window.size(); ++i) {
    // Ties go to the later index, so a flat window gives 100 for both and an oscillator of 0.
    if (window[i] >= window[highIndex]) highIndex = i;
    if (window[i] <= window[lowIndex]) lowIndex = i;
  }
  const double n = static_cast<double>(window.size());
  // In a window of 25, a high at index 19 gives 100 * 20 / 25 = 80; the last slot gives 100.
  const double up = std::clamp(100.0 * static_cast<double>(highIndex + 1) / n, 0.0, 100.0);
  const double down = std::clamp(100.0 * static_cast<double>(lowIndex + 1) / n, 0.0, 100.0);
  out[0] = up;
  out[1] = down;
  out[2] = up - down;
};

}  // namespace

const SeriesKernel& aroonKernel() {
  static const SeriesKernel kernel{
      .compute = aroonOf,
      .direct = directStep<aroonOf, 3>,
      .refill = refillStep<aroonOf, 3>,
      .refillKept = refillKeptStep<aroonOf, 3>,
      .fallback = 25,
      .min = 2,
      .max = 500,
      .ports = {QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("oscillator")},
      .portCount = 3,
  };
  return kernel;
}

Value evaluateAroonIndicator(const BlueprintIndicatorContext& context) {
  return evaluateSeriesKernel(context, aroonKernel());
}

}  // namespace kw::indicators
