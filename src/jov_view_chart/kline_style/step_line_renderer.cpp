#include "jov_view_chart/kline_style/step_line_renderer.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/kline_style/line_path.h"
#include "jov_view_chart/renderer/painter_save.h"

namespace kw {

void StepLineRenderer::drawKLine(QPainter& painter, const KLineFrame& frame) const {
  if (!frame.drawable() || frame.candles.empty()) return;
  PainterSave saved(painter);
  const double margin = kLineMarginCandles * frame.candleWidth;
  LinePath::throughCloses(frame, margin, LinePath::Shape::steps)
      .strokeWithEndDot(painter, style().baseColor, frame, margin);
}

}  // namespace kw
