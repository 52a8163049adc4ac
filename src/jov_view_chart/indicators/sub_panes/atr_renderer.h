#pragma once

#include "jov_view_chart/indicators/sub_panes/single_line_renderer.h"

namespace kw {

// Average true range: Wilder's smoothing of the true ranges, seeded with
// their plain mean over the first period candles. The legend shows the
// value through MathUtils::formatPrice at the price precision, so small
// prices keep their own decimals.
class ATRRenderer final : public SingleLineRenderer {
 public:
  static constexpr int kDefaultPeriod = 14;

  ATRRenderer();

  // One entry per candle; absent before the period fills and where a value is not finite.
  static Series valuesFor(std::span<const KLineEntity> candles, int period);

 protected:
  Series computeValues(std::span<const KLineEntity> candles, int period) const override {
    return valuesFor(candles, period);
  }
  IndicatorBadgeValue badgeFor(const std::optional<double>& value, QColor color, int pricePrecision) const override;
};

}  // namespace kw
