#include "blueprint_core/indicators/indicator_evaluators.h"
#include "blueprint_core/indicators/indicator_kernels.h"

#include <algorithm>

namespace kw::indicators {

namespace {

constexpr auto williamsROf = [](SeriesView s, int period, double* out) {
  const auto [hh, ll] = windowExtremes(s, period);
  // Negated by subtraction from 0.0 so that a value at the high
  // reads 0.0, not -0.0.
  const double value = 0.0 - safeDivide(hh - s.back(), hh - ll) * 100.0;
  out[0] = std::clamp(value, -100.0, 0.0);
};

}  // namespace

const SeriesKernel& williamsRKernel() {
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
