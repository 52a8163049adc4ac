#include "jov_view_chart/kline_style/candle_style_renderer.h"

namespace kw {

CandleColors CandleStyleRenderer::colorsFor(qint64 index, const KLineEntity& candle) const {
  const std::optional<JovVisualBarStyle> barStyle = resolver_ ? resolver_(index, candle) : std::nullopt;
  return CandleColors::resolve(style(), barStyle, candle.close >= candle.open);
}

}  // namespace kw
