#pragma once

#include "jov_view_chart/indicators/sub_panes/period_lines_renderer.h"

namespace kw {

using RSIValue = PeriodLineValue;

// Relative strength index: Wilder's smoothing of the close-to-close gains and
// losses, seeded with their plain mean over the first min(period, n - 1)
// changes, so fewer candles than period + 1 still give one value at the
// last candle. Constant closes read 100 (no loss). A change that is not
// finite leaves every later value absent.
class RSIRenderer final : public PeriodLinesRenderer {
 public:
  RSIRenderer();

  // Fresh lists each call: 6, 12, 24; yellow, cyan, purple; all enabled.
  static std::vector<int> defaultPeriods();
  static std::vector<QColor> defaultColors();
  static std::vector<bool> defaultEnabled();

  // The line of one period; every entry absent for a period below 1 or fewer than two candles.
  static Series valuesFor(std::span<const KLineEntity> candles, int period);

 protected:
  Series computeValues(std::span<const KLineEntity> candles, int period) const override {
    return valuesFor(candles, period);
  }
};

}  // namespace kw
