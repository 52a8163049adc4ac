/*
 * Turns overlay values into legend entries, with one value rule shared by the overlays: text and
 * rounding come from the indicator text helper, while label joining and dimming for hidden
 * instances happen here.
 */
#include "jov_view_chart/indicators/overlays/overlay_badge.h"

#include "jov_view_chart/core/math_utils.h"
#include "jov_view_chart/indicators/indicator_value_text.h"
#include "jov_view_chart/renderer/chart_paint.h"


namespace kw {

// The decimal count is taken from the price, not from the value, so a long computed fraction ends
// up no finer than the price beside it.
std::optional<double> OverlayBadge::cutToDecimalsOf(std::optional<double> value, double price) {
  return IndicatorValueText::cut(value, MathUtils::decimalPlacesForValue(price));
}

QString OverlayBadge::valueText(std::optional<double> value, int pricePrecision) {
  return IndicatorValueText::badge(value, pricePrecision);
}

IndicatorBadgeValue OverlayBadge::make(const QString& label, std::optional<double> value, int pricePrecision,
                                       const QColor& color, bool visible) {
  return {label + u' ' + valueText(value, pricePrecision), chartColorAtOpacity(color, visible ? 1.0 : kHiddenOpacity)};
}

std::vector<IndicatorBadgeValue> OverlayBadge::makeAll(const std::vector<OverlayValue>& values, int pricePrecision,
                                                       bool visible) {
  // An empty input gives an empty list.
  std::vector<IndicatorBadgeValue> badges;
  for (const OverlayValue& value : values) {
    badges.push_back(make(value.label, value.value, pricePrecision, value.color, visible));
  }
  return badges;
}

}  // namespace kw
