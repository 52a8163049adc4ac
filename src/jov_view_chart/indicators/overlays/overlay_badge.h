#pragma once

#include "jov_view_chart/core/indicators/indicator_renderer.h"
#include "jov_view_chart/indicators/indicator_line_value.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

// One line's legend value at one candle, its value cut to the candle's own
// decimals.
using OverlayValue = IndicatorLineValue;

// Legend values of the price-pane overlays.
struct OverlayBadge {
  static constexpr double kHiddenOpacity = 0.45;

  // The value written with the decimals the candle's price shows and read
  // back; none for a value that is absent or not finite.
  static std::optional<double> cutToDecimalsOf(std::optional<double> value, double price);
  // "65,401.30" with at least pricePrecision decimals, "--" without a value.
  static QString valueText(std::optional<double> value, int pricePrecision);
  // "label 65,401.30", or "label --" without a value; the colour dimmed for
  // a hidden instance.
  static IndicatorBadgeValue make(const QString& label, std::optional<double> value, int pricePrecision,
                                  const QColor& color, bool visible);
  // One badge per value, in order.
  static std::vector<IndicatorBadgeValue> makeAll(const std::vector<OverlayValue>& values, int pricePrecision,
                                                  bool visible);
};

}  // namespace kw
