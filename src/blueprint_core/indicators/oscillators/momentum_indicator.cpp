/*
 * Computes the change over `period` steps as a kernel for the common series driver, which gets the
 * routine, its step variants and the period limits from one table.
 */
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_kernels.h"

namespace kw::indicators {

namespace {

constexpr auto momentumOf = [](SeriesView s, int period, double* out) {
  const std::optional<double> base = valueStepsBack(s, period);
  // For 3, 5, 9 and period 2 this is 9 - 3 = 6; period 3 finds no base and gives 0.0.
  out[0] = base ? s.back() - *base : 0.0;
};

}  // namespace

const SeriesKernel& momentumKernel() {
  static const SeriesKernel kernel{
      .compute = momentumOf,
      .direct = directStep<momentumOf, 1>,
      .refill = refillStep<momentumOf, 1>,
      .refillKept = refillKeptStep<momentumOf, 1>,
      .fallback = 10,
      .min = 1,
      .max = 500,
      .ports = {QStringLiteral("value")},
  };
  return kernel;
}

Value evaluateMomentumIndicator(const BlueprintIndicatorContext& context) {
  return evaluateSeriesKernel(context, momentumKernel());
}

}  // namespace kw::indicators
