#pragma once

#include "jov_view_chart/indicators/single_line_renderer.h"

namespace kw {

// Commodity channel index: how far the typical price stands from its
// window mean, in units of 0.015 mean deviations. Mean and mean deviation
// are summed afresh for each window, so the series equals the window form
// exactly; it is the one series whose cost grows with the period (5,000 at most).
class CCIRenderer final : public SingleLineRenderer {
 public:
  static constexpr int kDefaultPeriod = 9;

  CCIRenderer();

  // One entry per candle; absent before the period fills and where a value is not finite.
  static Series valuesFor(std::span<const KLineEntity> candles, int period);

 protected:
  Series computeValues(std::span<const KLineEntity> candles, int period) const override {
    return valuesFor(candles, period);
  }
  IndicatorBadgeValue badgeFor(const std::optional<double>& value, QColor color, int pricePrecision) const override;
};

}  // namespace kw
