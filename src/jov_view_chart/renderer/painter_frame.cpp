#include "jov_view_chart/renderer/painter_frame.h"

#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/visuals/jov_visual_controller.h"
#include "jov_view_chart/core/visuals/jov_visual_pane_target.h"
#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/renderer/painter_failure.h"

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

bool finite(const JovPriceBounds& bounds) { return std::isfinite(bounds.max) && std::isfinite(bounds.min); }

// A range that is not finite is no range: a NaN would reach every y of the pane.
std::optional<JovPriceBounds> finiteOnly(const std::optional<JovPriceBounds>& bounds) {
  if (bounds && finite(*bounds)) return bounds;
  return std::nullopt;
}

bool isAnyKind(const IndicatorRenderer& renderer, std::initializer_list<QLatin1String> kinds) {
  return std::any_of(kinds.begin(), kinds.end(), [&renderer](QLatin1String kind) { return renderer.isKind(kind); });
}

}  // namespace

PainterFrame PainterFrame::viewport(const ChartCoordinateMapper& mapper) {
  PainterFrame frame;
  const JovChartController& controller = mapper.controller();
  frame.scrollOffset = controller.scrollOffset();
  frame.candleWidth = ChartCoordinateMapper::effectiveCandleWidth(controller.candleWidth());
  frame.range = mapper.visibleRange();
  frame.visible = mapper.candles().subspan(size_t(frame.range.start), size_t(frame.range.count()));
  return frame;
}

std::optional<JovPriceBounds> PainterFrame::rendererBounds(IndicatorRenderer& renderer, const KLineList& candles,
                                                           const PainterFrame& frame) {
  // Every kind gets the list, not only those that ask for a range: a kind
  // that keeps series (the volume averages) would draw stale ones otherwise.
  renderer.updateData(candles);
  using namespace indicator_kind;
  if (isAnyKind(renderer, {macd, kdj, cci, atr, obv})) {
    return renderer.boundsForRange(frame.range.start, frame.range.count());
  }
  return renderer.computeBounds(frame.visible);
}

PainterFrame PainterFrame::prepare(const ChartCoordinateMapper& mapper, const StableAxisDecimals& stable) {
  PainterFrame frame = viewport(mapper);
  if (frame.range.empty()) return frame;
  frame.mainBounds = mapper.getVisiblePriceBounds();
  frame.mainAxisDecimals = ChartAxisFormat::mainAxisDecimals(frame.mainBounds, mapper.style().pricePrecision, stable);

  const std::vector<ChartPaneLayout>& panes = mapper.panes();
  const JovVisualController* visuals = mapper.visuals();
  frame.paneBounds.assign(panes.size(), std::nullopt);
  for (size_t j = 0; j < panes.size(); ++j) {
    const ChartPaneLayout& pane = panes[j];
    if ((pane.instance && !pane.instance->visible()) || !(pane.rect.height() > 0)) continue;
    std::optional<JovPriceBounds> bounds;
    if (pane.instance) {
      IndicatorRenderer& renderer = *pane.instance->renderer();
      PainterFailure::guard(u"IndicatorRenderer.bounds",
                            [&] { bounds = finiteOnly(rendererBounds(renderer, mapper.candleList(), frame)); });
    }
    if (visuals && !pane.volume) {
      const std::optional<JovPriceBounds> scene = finiteOnly(visuals->boundsForVisibleRange(
          mapper.candles(), frame.range.start, frame.range.end, JovVisualPaneTarget::indicator(int(j))));
      if (scene && bounds) {
        bounds = JovPriceBounds{std::max(bounds->max, scene->max), std::min(bounds->min, scene->min)};
      } else if (scene) {
        bounds = scene;
      }
    }
    frame.paneBounds[j] = bounds.value_or(kDefaultPaneBounds);
  }

  if (const std::optional<int> volume = mapper.volumePaneIndex()) {
    frame.volumePane = size_t(*volume);
    frame.volumePaneRect = panes[size_t(*volume)].rect;
    if (frame.volumePaneRect->height() > 0) {
      const double largest = VolumeRenderer::largestVolume(frame.visible);
      if (largest > 0) frame.largestVisibleVolume = largest;
    }
  }
  return frame;
}

std::optional<JovPriceBounds> PainterFrame::volumeScale() const {
  if (!volumePane || !largestVisibleVolume || *volumePane >= paneBounds.size()) return std::nullopt;
  return paneBounds[*volumePane];
}

}  // namespace kw
