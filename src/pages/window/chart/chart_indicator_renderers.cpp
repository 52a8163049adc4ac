#include "pages/window/chart/chart_indicator_renderers.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "jov_view_chart/indicators/indicator_factory.h"

namespace kw {

const std::vector<IndicatorRendererPtr>& ChartIndicatorRenderers::sync(const std::vector<ChartIndicator>& indicators) {
  std::vector<Entry> previous = std::move(entries_);
  entries_.clear();
  renderers_.clear();
  std::vector<bool> taken(previous.size(), false);
  for (size_t i = 0; i < indicators.size(); ++i) {
    const ChartIndicator& indicator = indicators[i];
    std::optional<IndicatorRendererPtr> renderer;
    for (size_t j = 0; j < previous.size() && !renderer; ++j) {
      if (taken[j] || previous[j].indicator != indicator) continue;
      taken[j] = true;
      renderer = previous[j].renderer;
    }
    if (!renderer) {
      try {
        renderer = createIndicator(indicator.name);
      } catch (const Error& error) {
        // Kept without a renderer, so the warning comes once per entry.
        debugPrint(QStringLiteral("[Chart][indicators] ") + error.text());
        renderer = nullptr;
      }
    }
    if (*renderer) renderers_.push_back(*renderer);
    entries_.push_back(Entry{indicator, *renderer, i});
  }
  return renderers_;
}

std::optional<size_t> ChartIndicatorRenderers::indexOf(const IndicatorRendererPtr& renderer) const {
  for (const Entry& entry : entries_) {
    if (renderer && entry.renderer == renderer) return entry.index;
  }
  return std::nullopt;
}

}  // namespace kw
