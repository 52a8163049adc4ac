#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_kernels.h"
#include "blueprint_core/indicators/indicator_tail_scans.h"

namespace kw::indicators {

namespace {

constexpr auto atrOf = [](SeriesView s, int period, double* out) { out[0] = atr(s, period); };

}  // namespace

const SeriesKernel& atrKernel() {
  static const SeriesKernel kernel{
      .compute = atrOf,
      .direct = directStep<atrOf, 1>,
      .refill = refillStep<atrOf, 1>,
      .refillKept = refillKeptStep<atrOf, 1>,
      .fallback = 14,
      .min = 2,
      .max = 300,
      .ports = {QStringLiteral("value")},
  };
  return kernel;
}

Value evaluateAtrIndicator(const BlueprintIndicatorContext& context) {
  return evaluateSeriesKernel(context, atrKernel());
}

}  // namespace kw::indicators
