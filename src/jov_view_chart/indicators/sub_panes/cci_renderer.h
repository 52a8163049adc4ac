#pragma once

#include "jov_view_chart/indicators/sub_panes/single_line_renderer.h"

namespace kw {

// Commodity channel index: how far the typical price stands from its
// window mean, in units of 0.015 mean deviations. Windows up to 64 candles
// sum mean and deviation afresh (exactly the window form); longer ones take
// the deviation from the window's prices in rank order, n log n at any period.
class CCIRenderer final : public SingleLineRenderer {
 public:
  static constexpr int kDefaultPeriod = 9;
  // The longest window summed afresh; longer ones go through the ranks.
  static constexpr size_t kDirectWindow = 64;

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
