#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"

#include <QString>

#include <functional>

namespace kw {

// Raises a price-axis decimal count to the largest one the chart has shown
// (JovChartController::stableAxisDecimals); the frame painter hands it to the
// passes so they never read the controller.
using StableAxisDecimals = std::function<int(int)>;

// The number rules of the price, volume and value axes.
class ChartAxisFormat {
 public:
  static constexpr int kMaxDecimals = 12;

  // A readable step at or below the raw one: 1, 2, 2.5 or 5 times a power
  // of ten, halved when the factor overshoots. Not above 0 (or not finite) gives 1.
  static double niceStepFloor(double rawStep);
  // The decimals that show the step: 0 for 0, at most 12.
  static int decimalsForStep(double step);
  // The price's own decimals (MathUtils::priceDecimals), at least `minimum`,
  // at most `maximum` (never below `minimum`).
  static int resolvePriceDecimals(int minimum, double price, int maximum = kMaxDecimals);
  // Decimals of the main pane: enough to tell a quarter of the range apart,
  // at least max(pricePrecision, 2), made stable.
  static int mainAxisDecimals(const JovPriceBounds& bounds, int pricePrecision, const StableAxisDecimals& stable);
  // Grouped, with values that would round to zero written as 0 (never "-0.00").
  // Volume texts are VolumeRenderer::formatVolumeValue's.
  static QString formatAxisPrice(int decimals, double value);
};

}  // namespace kw
