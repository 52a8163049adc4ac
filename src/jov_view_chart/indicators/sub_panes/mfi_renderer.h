#pragma once

#include "jov_view_chart/indicators/sub_panes/period_lines_renderer.h"

namespace kw {

using MFIValue = PeriodLineValue;

// Money flow index: the share of rising typical-price flow among the flows
// of the last period candles, by running sums; 50 when no flow moved. A
// window holding a flow that is not finite has no value.
class MFIRenderer final : public PeriodLinesRenderer {
 public:
  MFIRenderer();

  // Fresh lists each call: 7, 14, 21; yellow, cyan, purple; all enabled.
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
