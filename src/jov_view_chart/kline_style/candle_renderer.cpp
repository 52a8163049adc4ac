#include "jov_view_chart/kline_style/candle_renderer.h"

#include "jov_view_chart/renderer/chart_batches.h"
#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>

namespace kw {

void CandleRenderer::drawKLine(QPainter& painter, const KLineFrame& frame) const {
  if (!frame.drawable()) return;
  PainterSave saved(painter);
  const double halfBody = 0.3 * frame.candleWidth;
  ChartSlotBatch batch(halfBody);
  batch.reserve(2 * frame.candles.size());
  forEachDrawnCandle(frame, [&](const KLineEntity&, const CandleGeometry& at, const CandleColors& colors) {
    batch.beginSlot(at.x);
    batch.addLine(colors.wick, QLineF(at.x, at.yHigh, at.x, at.yLow));
    // Exactly the open-close interval: a candle that closes at its open shows its wick only.
    if (at.bodyBottom() > at.bodyTop()) {
      batch.addRect(colors.body,
                    QRectF(at.x - halfBody, at.bodyTop(), 2 * halfBody, at.bodyBottom() - at.bodyTop()));
    }
  });
  ChartPenCache wicks(1);
  batch.draw(painter, wicks);
}

}  // namespace kw
