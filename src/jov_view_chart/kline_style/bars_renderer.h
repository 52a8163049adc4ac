#pragma once

#include "jov_view_chart/kline_style/candle_style_renderer.h"

namespace kw {

// Open-high-low-close bars: a high-low line with the open ticked to the
// left and the close to the right, 0.3 candle widths each, in the body colour.
class BarsRenderer final : public CandleStyleRenderer {
 public:
  using CandleStyleRenderer::CandleStyleRenderer;
  void drawKLine(QPainter& painter, const KLineFrame& frame) const override;
};

}  // namespace kw
