#pragma once

#include "jov_view_chart/kline_style/candle_style_renderer.h"

namespace kw {

// Candles whose body width follows the volume: the largest volume of the
// slice gets 0.9 candle widths, no volume 1 px. A slice without volume
// draws nothing.
class VolumeCandleRenderer final : public CandleStyleRenderer {
 public:
  using CandleStyleRenderer::CandleStyleRenderer;
  void drawKLine(QPainter& painter, const KLineFrame& frame) const override;
};

}  // namespace kw
