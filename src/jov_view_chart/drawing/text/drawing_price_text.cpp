/*
 * Rounds a price to the decimals its visible span calls for before formatting it.
 */
#include "jov_view_chart/drawing/text/drawing_price_text.h"

#include "jov_view_chart/core/math_utils.h"

#include <algorithm>
#include <cmath>

namespace kw {

QString DrawingPriceText::format(double value, int precision, double visibleSpan) {
  const double span = std::fabs(visibleSpan);
  if (span == 0 || !std::isfinite(span) || !std::isfinite(value)) return MathUtils::formatPrice(precision, value);
  // A span of 0.5 gives 0.0005, whose negated logarithm is about 3.3, so 4 decimals; spans from
  // 1000 up give 0.
  const int resolution = std::clamp(int(std::ceil(-std::log10(span / 1000))), 0, kMaxDecimals);
  const int decimals = std::max(resolution, precision);
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(value * scale) / scale;
  return MathUtils::formatPrice(precision, std::isfinite(rounded) ? rounded : value);
}

}  // namespace kw
