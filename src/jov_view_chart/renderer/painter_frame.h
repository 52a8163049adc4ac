#pragma once

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "jov_view_chart/renderer/chart_axis_format.h"

#include <QRectF>

#include <optional>
#include <span>
#include <vector>

namespace kw {

// The measurements one frame is painted from, taken from the mapper (and
// through it the controller) before any pass runs; the passes receive
// values from here and never read the controller themselves.
struct PainterFrame {
  // A sub pane whose renderer and scene give no range.
  static constexpr JovPriceBounds kDefaultPaneBounds{1, 0};

  ChartVisibleRange range{};
  std::span<const KLineEntity> visible{};
  double scrollOffset = 0;
  // Above 1e-6: the width every conversion of the mapper uses.
  double candleWidth = 1;
  JovPriceBounds mainBounds{};
  int mainAxisDecimals = 2;
  // One entry per mapper pane; none for a hidden pane or one without height.
  std::vector<std::optional<JovPriceBounds>> paneBounds{};
  // The first pane whose renderer is the volume kind.
  std::optional<size_t> volumePane{};
  std::optional<QRectF> volumePaneRect{};
  // The largest finite visible volume, when above 0 and the volume pane
  // is taller than 0.
  std::optional<double> largestVisibleVolume{};

  // The viewport and visible range only: enough to tell that nothing is in
  // view without asking any renderer.
  static PainterFrame viewport(const ChartCoordinateMapper& mapper);
  // Everything: main bounds and decimals, then each pane's bounds. Every
  // visible sub-pane renderer gets the whole candle list (updateData) first;
  // the kinds that cache over all candles are asked for a range of their
  // series, the others for the visible candles, and the scene's range of
  // the pane is merged in. The volume pane keeps its own scale (largest
  // visible volume / 0.85, 0), which its bars, axis, read-out and the
  // scene share. A renderer that throws leaves its pane without bounds,
  // with one diagnostic line.
  static PainterFrame prepare(const ChartCoordinateMapper& mapper, const StableAxisDecimals& stable);

  // The range of a sub pane by its renderer, before the scene is merged in.
  static std::optional<JovPriceBounds> rendererBounds(IndicatorRenderer& renderer, const KLineList& candles,
                                                      const PainterFrame& frame);

  // The volume pane's scale, when the frame has a volume in view.
  std::optional<JovPriceBounds> volumeScale() const;
};

}  // namespace kw
