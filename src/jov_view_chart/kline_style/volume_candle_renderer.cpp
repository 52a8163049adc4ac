#include "jov_view_chart/kline_style/volume_candle_renderer.h"

#include "jov_view_chart/indicators/sub_panes/volume_renderer.h"
#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

void VolumeCandleRenderer::drawKLine(QPainter& painter, const KLineFrame& frame) const {
  if (!frame.drawable()) return;
  const double largest = VolumeRenderer::largestVolume(frame.candles);
  if (!(largest > 0)) return;
  PainterSave saved(painter);
  const double widest = 0.9 * frame.candleWidth - 1;
  ChartPenCache wicks(1);
  forEachDrawnCandle(frame, [&](const KLineEntity& candle, const CandleGeometry& at, const CandleColors& colors) {
    if (!std::isfinite(candle.volume)) return;
    painter.setPen(wicks.pen(colors.wick));
    painter.drawLine(QPointF(at.x, at.yHigh), QPointF(at.x, at.yLow));
    const double width = std::clamp(candle.volume / largest, 0.0, 1.0) * widest + 1;
    if (at.bodyBottom() > at.bodyTop()) {
      painter.fillRect(QRectF(at.x - width / 2, at.bodyTop(), width, at.bodyBottom() - at.bodyTop()), colors.body);
    }
  });
}

}  // namespace kw
