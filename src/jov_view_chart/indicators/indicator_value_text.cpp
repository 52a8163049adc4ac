#include "jov_view_chart/indicators/indicator_value_text.h"

#include "foundation/number_format.h"
#include "jov_view_chart/core/math_utils.h"

#include <cmath>

namespace kw {

std::optional<double> IndicatorValueText::cut(std::optional<double> value, int decimals) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return num::tryParseDouble(num::toStringAsFixed(*value, decimals));
}

QString IndicatorValueText::badge(std::optional<double> value, int pricePrecision) {
  return value ? MathUtils::formatPrice(pricePrecision, *value) : QStringLiteral("--");
}

}  // namespace kw
