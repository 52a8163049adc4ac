/*
 * Exposes the shared williamsR routine as a node by describing it in one kernel table, which the
 * evaluator passes to the common series driver.
 */
#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_kernels.h"
#include "blueprint_core/indicators/indicator_tail_scans.h"

namespace kw::indicators {

namespace {

constexpr auto williamsROf = [](SeriesView s, int period, double* out) { out[0] = williamsR(s, period); };

}  // namespace

const SeriesKernel& williamsRKernel() {
  // All four function entries are built on the same lambda; a change to the formula belongs there,
  // so that they stay in agreement.
  static const SeriesKernel kernel{
      .compute = williamsROf,
      .direct = directStep<williamsROf, 1>,
      .refill = refillStep<williamsROf, 1>,
      .refillKept = refillKeptStep<williamsROf, 1>,
      .fallback = 14,
      .min = 2,
      .max = 300,
      .ports = {QStringLiteral("value")},
  };
  return kernel;
}

Value evaluateWilliamsRIndicator(const BlueprintIndicatorContext& context) {
  return evaluateSeriesKernel(context, williamsRKernel());
}

}  // namespace kw::indicators
