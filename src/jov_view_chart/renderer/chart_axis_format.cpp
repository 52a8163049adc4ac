#include "jov_view_chart/renderer/chart_axis_format.h"

#include "jov_view_chart/core/math_utils.h"

#include <algorithm>
#include <cmath>

namespace kw {

double ChartAxisFormat::niceStepFloor(double rawStep) {
  if (!(rawStep > 0) || !std::isfinite(rawStep)) return 1;
  const double unit = std::pow(10.0, std::floor(std::log10(rawStep)));
  const double c = rawStep / unit;
  double factor = 10;
  if (c < 1) {
    factor = 0.5;
  } else if (c < 2) {
    factor = 1;
  } else if (c < 2.5) {
    factor = 2;
  } else if (c < 5) {
    factor = 2.5;
  } else if (c < 10) {
    factor = 5;
  }
  const double step = factor * unit;
  return step > rawStep ? factor / 2 * unit : step;
}

int ChartAxisFormat::decimalsForStep(double step) {
  if (step == 0) return 0;
  double magnitude = std::fabs(step);
  int decimals = 0;
  while (!(magnitude >= 1) && decimals < kMaxDecimals) {
    magnitude *= 10;
    ++decimals;
  }
  return decimals;
}

int ChartAxisFormat::resolvePriceDecimals(int minimum, double price, int maximum) {
  const int own = std::max(MathUtils::priceDecimals(price), minimum);
  return std::max(minimum, std::min(own, maximum));
}

int ChartAxisFormat::mainAxisDecimals(const JovPriceBounds& bounds, int pricePrecision,
                                      const StableAxisDecimals& stable) {
  const int least = std::max(pricePrecision, 2);
  const double range = bounds.max - bounds.min;
  int decimals = least;
  if (range > 0 && std::isfinite(range)) {
    const double needed = std::clamp(std::ceil(-std::log10(range / 4)), 0.0, double(kMaxDecimals));
    decimals = std::max(static_cast<int>(needed), least);
  }
  return stable ? stable(decimals) : decimals;
}

QString ChartAxisFormat::formatAxisPrice(int decimals, double value) {
  const double half = 0.5 * std::pow(10.0, -std::clamp(decimals, 0, 20));
  return MathUtils::groupedDecimal(decimals, std::fabs(value) < half ? 0.0 : value);
}

}  // namespace kw
