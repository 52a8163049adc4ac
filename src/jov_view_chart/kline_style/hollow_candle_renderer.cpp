#include "jov_view_chart/kline_style/hollow_candle_renderer.h"

#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>

namespace kw {
namespace {

// A body that closes at its open is outlined as a horizontal stroke.
void outline(QPainter& painter, ChartPenCache& pens, const QRectF& body, const QColor& color) {
  painter.setPen(pens.pen(color));
  painter.setBrush(Qt::NoBrush);
  if (body.height() > 0) {
    painter.drawRect(body);
  } else {
    painter.drawLine(body.topLeft(), body.topRight());
  }
}

}  // namespace

void HollowCandleRenderer::drawKLine(QPainter& painter, const KLineFrame& frame) const {
  if (!frame.drawable()) return;
  PainterSave saved(painter);
  const double halfBody = 0.3 * frame.candleWidth;
  ChartPenCache pens(1);
  forEachDrawnCandle(frame, [&](const KLineEntity& candle, const CandleGeometry& at, const CandleColors& colors) {
    painter.setPen(pens.pen(colors.wick));
    painter.drawLine(QPointF(at.x, at.yHigh), QPointF(at.x, at.bodyTop()));
    painter.drawLine(QPointF(at.x, at.bodyBottom()), QPointF(at.x, at.yLow));
    const QRectF body(QPointF(at.x - halfBody, at.bodyTop()), QPointF(at.x + halfBody, at.bodyBottom()));
    if (candle.close >= candle.open) {
      outline(painter, pens, body, colors.border);
      return;
    }
    if (body.height() > 0) painter.fillRect(body, colors.body);
    if (colors.hasBorder) outline(painter, pens, body, colors.border);
  });
}

}  // namespace kw
