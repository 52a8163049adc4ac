#include "jov_view_chart/kline_style/bars_renderer.h"

#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>

namespace kw {

void BarsRenderer::drawKLine(QPainter& painter, const KLineFrame& frame) const {
  if (!frame.drawable()) return;
  PainterSave saved(painter);
  const double tick = 0.6 * frame.candleWidth / 2;
  ChartPenCache strokes(1);
  forEachDrawnCandle(frame, [&](const KLineEntity&, const CandleGeometry& at, const CandleColors& colors) {
    painter.setPen(strokes.pen(colors.body));
    painter.drawLine(QPointF(at.x, at.yHigh), QPointF(at.x, at.yLow));
    painter.drawLine(QPointF(at.x, at.yOpen), QPointF(at.x - tick, at.yOpen));
    painter.drawLine(QPointF(at.x, at.yClose), QPointF(at.x + tick, at.yClose));
  });
}

}  // namespace kw
