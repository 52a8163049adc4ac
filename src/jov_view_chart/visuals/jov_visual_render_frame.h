#pragma once

#include "jov_view_chart/core/jov_price_bounds.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QRectF>
#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

namespace kw {

class ChartCoordinateMapper;

// What one painted frame tells the strategy visual renderer: the viewport,
// the layout and the ranges the frame painter settled on. Copied in, so the
// renderer keeps nothing of the frame's owners. Pixels are in the chart
// view's coordinates, as the coordinate mapper gives them: with the price
// axis on the left every x starts after the axis column.
struct JovVisualRenderFrame {
  double scrollOffset = 0.0;  // candles
  double candleWidth = 8.0;   // pixels per candle slot
  // Where the plot starts: the axis width with the axis on the left, else 0.
  double plotLeft = 0.0;
  // The chart content area of the layout, from plotLeft: the `chart` target.
  double contentWidth = 0.0;
  double contentHeight = 0.0;
  // All loaded candles, oldest first; the caller keeps them alive.
  std::span<const KLineEntity> candles{};
  // The visible candles [startIndex, endIndex).
  qint64 startIndex = 0;
  qint64 endIndex = 0;
  QRectF mainRect{};
  JovPriceBounds mainBounds{};
  // Per indicator sub-pane, by index: the value range the painter computed.
  std::vector<std::optional<JovPriceBounds>> paneBounds{};
  std::vector<QRectF> paneRects{};
  // The largest visible volume; absent unless positive and a volume pane is shown.
  std::optional<double> maxVolume{};
  std::optional<QRectF> volumeRect{};

  // The frame as the mapper lays it out: its viewport, candles, visible
  // range, main rectangle and price range, sub-pane rectangles, and the
  // volume pane with the largest visible volume when that pane is taller
  // than 0. paneBounds stays empty: the painter sets the ranges it
  // computed, and a pane without one takes the scene's own range.
  static JovVisualRenderFrame of(const ChartCoordinateMapper& mapper);
};

}  // namespace kw
