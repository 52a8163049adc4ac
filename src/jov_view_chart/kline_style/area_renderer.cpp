#include "jov_view_chart/kline_style/area_renderer.h"

#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace kw {
namespace {

constexpr quint32 kAreaColor = 0xFFFF5714;
constexpr double kLineWidth = 1.5;

}  // namespace

void AreaRenderer::drawKLine(QPainter& painter, const KLineFrame& frame) const {
  if (!frame.drawable() || frame.candles.empty()) return;
  PainterSave saved(painter);
  QPainterPath line;
  QPainterPath fill;
  std::optional<QPointF> first;
  QPointF last;
  for (qint64 i = 0; i < static_cast<qint64>(frame.candles.size()); ++i) {
    const std::optional<QPointF> point = frame.closePoint(i);
    if (!point) continue;
    last = *point;
    if (!first) {
      first = last;
      line.moveTo(last);
      fill.moveTo(last);
    } else {
      line.lineTo(last);
      fill.lineTo(last);
    }
  }
  if (!first) return;
  const double bottom = frame.clampedY(frame.priceRange.min);
  fill.lineTo(last.x(), bottom);
  fill.lineTo(first->x(), bottom);
  fill.closeSubpath();

  QLinearGradient gradient(frame.rect.center().x(), frame.rect.top(), frame.rect.center().x(), frame.rect.bottom());
  gradient.setColorAt(0.0, chartColorAtOpacity(kAreaColor, 0.4));
  gradient.setColorAt(0.2, chartColorAtOpacity(kAreaColor, 0.2));
  gradient.setColorAt(0.9, chartColorAtOpacity(kAreaColor, 0.0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawPath(fill);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(chartPen(QColor::fromRgba(kAreaColor), kLineWidth));
  painter.drawPath(line);
  drawEndDot(painter, last, QColor::fromRgba(kAreaColor));
}

}  // namespace kw
