#include "jov_view_chart/kline_style/candle_renderer.h"

#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>

namespace kw {

void CandleRenderer::drawKLine(QPainter& painter, const KLineFrame& frame) const {
  if (!frame.drawable()) return;
  PainterSave saved(painter);
  const double halfBody = 0.3 * frame.candleWidth;
  ChartPenCache wicks(1);
  forEachDrawnCandle(frame, [&](const KLineEntity&, const CandleGeometry& at, const CandleColors& colors) {
    painter.setPen(wicks.pen(colors.wick));
    painter.drawLine(QPointF(at.x, at.yHigh), QPointF(at.x, at.yLow));
    // Exactly the open-close interval: a candle that closes at its open shows its wick only.
    if (at.bodyBottom() > at.bodyTop()) {
      painter.fillRect(QRectF(at.x - halfBody, at.bodyTop(), 2 * halfBody, at.bodyBottom() - at.bodyTop()),
                       colors.body);
    }
  });
}

}  // namespace kw
