#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_kernels.h"

namespace kw::indicators {

const SeriesKernel& atrKernel() {
  static const SeriesKernel kernel{
      .compute = [](SeriesView s, int period, double* out) { out[0] = atr(s, period); },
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
