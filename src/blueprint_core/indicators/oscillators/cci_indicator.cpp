/*
 * Plugs the shared cci routine into the common series-kernel driver through one table of step
 * functions and period limits.
 */
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_kernels.h"

namespace kw::indicators {

namespace {

// Constexpr so that it can be a template argument of the step functions below.
constexpr auto cciOf = [](SeriesView s, int period, double* out) { out[0] = cci(s, period); };

}  // namespace

const SeriesKernel& cciKernel() {
  // Built on the first call; later calls get the same object.
  static const SeriesKernel kernel{
      .compute = cciOf,
      .direct = directStep<cciOf, 1>,
      .refill = refillStep<cciOf, 1>,
      .refillKept = refillKeptStep<cciOf, 1>,
      .fallback = 20,
      .min = 2,
      .max = 300,
      .ports = {QStringLiteral("value")},
  };
  return kernel;
}

Value evaluateCciIndicator(const BlueprintIndicatorContext& context) {
  return evaluateSeriesKernel(context, cciKernel());
}

}  // namespace kw::indicators
