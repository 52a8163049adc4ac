#pragma once

#include "jov_view_chart/kline_style/candle_colors.h"
#include "jov_view_chart/renderer/k_line_renderer.h"

#include <algorithm>
#include <utility>

namespace kw {

// Where one candle of the candle styles is drawn (the direct mapping, not
// clamped: the painter's clip cuts what leaves the pane).
struct CandleGeometry {
  double x = 0;  // the centre of the candle's slot
  double yOpen = 0;
  double yClose = 0;
  double yHigh = 0;
  double yLow = 0;
  double bodyTop() const { return std::min(yOpen, yClose); }
  double bodyBottom() const { return std::max(yOpen, yClose); }
};

// The base of the four candle styles (bars, candles, hollow and volume
// candles): which candles are drawn, and in what colours.
class CandleStyleRenderer : public KLineRenderer {
 public:
  CandleStyleRenderer(const JovChartStyle& style, JovBarStyleResolver resolver)
      : KLineRenderer(style), resolver_(std::move(resolver)) {}

 protected:
  // Calls draw(candle, geometry, colors) for each candle whose four prices are
  // finite and whose centre lies inside the plot (part of a body showing
  // does not count). The resolver is asked for exactly those candles.
  template <class Draw>
  void forEachDrawnCandle(const KLineFrame& frame, Draw&& draw) const {
    for (qint64 i = 0; i < static_cast<qint64>(frame.candles.size()); ++i) {
      const KLineEntity& candle = frame.candles[static_cast<size_t>(i)];
      if (!finiteCandle(candle)) continue;
      const double x = frame.centerX(i);
      if (!(x >= frame.rect.left() && x <= frame.rect.right())) continue;
      const CandleGeometry geometry{x, frame.directY(candle.open), frame.directY(candle.close),
                                    frame.directY(candle.high), frame.directY(candle.low)};
      draw(candle, geometry, colorsFor(frame.startIndex + i, candle));
    }
  }

 private:
  CandleColors colorsFor(qint64 index, const KLineEntity& candle) const;

  JovBarStyleResolver resolver_;
};

}  // namespace kw
