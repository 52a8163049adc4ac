#include "jov_view_chart/visuals/jov_visual_render_frame.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/jov_chart_controller.h"

#include <algorithm>

namespace kw {

JovVisualRenderFrame JovVisualRenderFrame::of(const ChartCoordinateMapper& mapper) {
  JovVisualRenderFrame frame;
  frame.scrollOffset = mapper.controller().scrollOffset();
  frame.candleWidth = ChartCoordinateMapper::effectiveCandleWidth(mapper.controller().candleWidth());
  frame.plotLeft = mapper.plotLeft();
  frame.contentWidth = mapper.chartContentWidth();
  frame.contentHeight = mapper.chartContentHeight();
  frame.candles = mapper.candles();
  const ChartVisibleRange range = mapper.visibleRange();
  frame.startIndex = range.start;
  frame.endIndex = range.end;
  frame.mainRect = mapper.mainRect();
  frame.mainBounds = mapper.getVisiblePriceBounds();
  frame.paneRects = mapper.paneRects();
  if (const std::optional<int> volume = mapper.volumePaneIndex()) {
    const QRectF rect = mapper.panes()[size_t(*volume)].rect;
    frame.volumeRect = rect;
    if (rect.height() > 0.0) {
      double largest = 0.0;
      for (const KLineEntity& candle : mapper.visibleCandles()) largest = std::max(largest, candle.volume);
      if (largest > 0.0) frame.maxVolume = largest;
    }
  }
  return frame;
}

}  // namespace kw
