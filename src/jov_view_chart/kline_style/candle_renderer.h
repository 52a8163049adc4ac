#pragma once

#include "jov_view_chart/kline_style/candle_style_renderer.h"

namespace kw {

// Filled candles: a 1 px wick from high to low under a body 0.6 candle
// widths wide spanning open to close.
class CandleRenderer final : public CandleStyleRenderer {
 public:
  using CandleStyleRenderer::CandleStyleRenderer;
  void drawKLine(QPainter& painter, const KLineFrame& frame) const override;
};

}  // namespace kw
