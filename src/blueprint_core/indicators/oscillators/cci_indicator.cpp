#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_kernels.h"

#include <cmath>

namespace kw::indicators {

const SeriesKernel& cciKernel() {
  static const SeriesKernel kernel{
      .compute =
          [](SeriesView s, int period, double* out) {
            const SeriesView window = tailWindow(s, period);
            const double mean = sma(window, period);
            const double md = meanAbsoluteDeviation(window, mean) * 0.015;
            out[0] = std::abs(md) > kNearZero ? (s.back() - mean) / md : 0.0;
          },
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
