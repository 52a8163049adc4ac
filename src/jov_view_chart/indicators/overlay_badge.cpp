#include "jov_view_chart/indicators/overlay_badge.h"

#include "foundation/number_format.h"
#include "jov_view_chart/core/math_utils.h"
#include "jov_view_chart/renderer/chart_paint.h"

#include <cmath>

namespace kw {

std::optional<double> OverlayBadge::cutToDecimalsOf(std::optional<double> value, double price) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  const double cut = num::toStringAsFixed(*value, MathUtils::decimalPlacesForValue(price)).toDouble();
  if (!std::isfinite(cut)) return std::nullopt;
  return cut;
}

QString OverlayBadge::valueText(std::optional<double> value, int pricePrecision) {
  return value ? MathUtils::formatPrice(pricePrecision, *value) : QStringLiteral("--");
}

IndicatorBadgeValue OverlayBadge::make(const QString& label, std::optional<double> value, int pricePrecision,
                                       const QColor& color, bool visible) {
  return {label + u' ' + valueText(value, pricePrecision), chartColorAtOpacity(color, visible ? 1.0 : kHiddenOpacity)};
}

std::vector<IndicatorBadgeValue> OverlayBadge::makeAll(const std::vector<OverlayValue>& values, int pricePrecision,
                                                       bool visible) {
  std::vector<IndicatorBadgeValue> badges;
  for (const OverlayValue& value : values) {
    badges.push_back(make(value.label, value.value, pricePrecision, value.color, visible));
  }
  return badges;
}

}  // namespace kw
