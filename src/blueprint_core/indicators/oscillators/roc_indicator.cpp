/*
 * Computes the percentage change over `period` steps as a kernel, described by one table that the
 * evaluator hands to the common series driver.
 */
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_kernels.h"

namespace kw::indicators {

namespace {

constexpr auto rateOfChangeOf = [](SeriesView s, int period, double* out) {
  const std::optional<double> base = valueStepsBack(s, period);
  // From 100 to 110 gives 10.0. A missing base and one within kNearZero of zero both give 0.0, so
  // no division blows up.
  out[0] = base ? safeDivide(s.back() - *base, *base) * 100.0 : 0.0;
};

}  // namespace

const SeriesKernel& rocKernel() {
  static const SeriesKernel kernel{
      .compute = rateOfChangeOf,
      .direct = directStep<rateOfChangeOf, 1>,
      .refill = refillStep<rateOfChangeOf, 1>,
      .refillKept = refillKeptStep<rateOfChangeOf, 1>,
      .fallback = 12,
      .min = 1,
      .max = 500,
      .ports = {QStringLiteral("value")},
  };
  return kernel;
}

Value evaluateRocIndicator(const BlueprintIndicatorContext& context) {
  return evaluateSeriesKernel(context, rocKernel());
}

}  // namespace kw::indicators
