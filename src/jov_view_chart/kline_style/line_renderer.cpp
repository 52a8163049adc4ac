#include "jov_view_chart/kline_style/line_renderer.h"

#include "jov_view_chart/kline_style/line_path.h"
#include "jov_view_chart/renderer/painter_save.h"

namespace kw {
namespace {

// Fixed, as the area style: the line style does not follow a changed base colour.
constexpr quint32 kLineColor = 0xFFFF5714;

}  // namespace

void LineRenderer::drawKLine(QPainter& painter, const KLineFrame& frame) const {
  if (!frame.drawable() || frame.candles.empty()) return;
  PainterSave saved(painter);
  const double margin = kLineMarginCandles * frame.candleWidth;
  LinePath::throughCloses(frame, margin, LinePath::Shape::straight)
      .strokeWithEndDot(painter, QColor::fromRgba(kLineColor), frame, margin);
}

}  // namespace kw
