#pragma once

#include "common/models/chart_indicator.h"
#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/core/indicators/indicator_renderer.h"

#include <optional>
#include <vector>

namespace kw {

// The renderers of a chart's indicator list, made by name through the
// indicator factory. An entry that stays in the list keeps its renderer, so
// the chart keeps its panes and settings when the list or the candles change.
class ChartIndicatorRenderers {
 public:
  // The renderers for these entries, in order; an entry whose name the
  // factory does not know draws nothing, with one warning line.
  const std::vector<IndicatorRendererPtr>& sync(const std::vector<ChartIndicator>& indicators);
  // The list index of the entry drawn by this renderer (none for null).
  std::optional<size_t> indexOf(const IndicatorRendererPtr& renderer) const;

 private:
  struct Entry {
    ChartIndicator indicator;
    IndicatorRendererPtr renderer;
    size_t index = 0;
  };
  std::vector<Entry> entries_;
  std::vector<IndicatorRendererPtr> renderers_;
};

}  // namespace kw
