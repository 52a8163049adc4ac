#pragma once

#include "jov_view_chart/kline_style/candle_style_renderer.h"

namespace kw {

// Hollow candles: rising candles are outlined in the border colour, falling
// ones filled (and outlined only when the bar style names a border colour);
// the wicks stop at the body.
class HollowCandleRenderer final : public CandleStyleRenderer {
 public:
  using CandleStyleRenderer::CandleStyleRenderer;
  void drawKLine(QPainter& painter, const KLineFrame& frame) const override;
};

}  // namespace kw
