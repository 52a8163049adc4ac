#include "jov_view_chart/kline_style/hlc_area_renderer.h"

#include "jov_view_chart/renderer/chart_paint.h"
#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace kw {
namespace {

constexpr quint32 kFillColor = 0xFFFF9800;
constexpr double kFillOpacity = 0.2;
constexpr quint32 kHighColor = 0xFFF44336;
constexpr quint32 kCloseColor = 0xFF4CAF50;
constexpr quint32 kLowColor = 0xFF2196F3;
constexpr double kLineWidth = 1.5;

}  // namespace

void HlcAreaRenderer::drawKLine(QPainter& painter, const KLineFrame& frame) const {
  if (!frame.drawable() || frame.candles.empty()) return;
  QPolygonF highs;
  QPolygonF closes;
  QPolygonF lows;
  for (qint64 i = 0; i < static_cast<qint64>(frame.candles.size()); ++i) {
    const KLineEntity& candle = frame.candles[static_cast<size_t>(i)];
    if (!finiteCandle(candle)) continue;
    const double x = frame.centerX(i);
    highs << QPointF(x, frame.directY(candle.high));
    closes << QPointF(x, frame.directY(candle.close));
    lows << QPointF(x, frame.directY(candle.low));
  }
  if (closes.isEmpty()) return;
  PainterSave saved(painter);

  // From the first low along the closes and back along the highs: the band
  // between close and high is shaded, the one below the close is not.
  QPainterPath band;
  band.moveTo(lows.first());
  for (const QPointF& point : closes) band.lineTo(point);
  for (qsizetype i = highs.size() - 1; i >= 0; --i) band.lineTo(highs[i]);
  band.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(chartColorAtOpacity(kFillColor, kFillOpacity));
  painter.drawPath(band);

  painter.setBrush(Qt::NoBrush);
  for (const auto& [points, color] : {std::pair{&highs, kHighColor}, {&closes, kCloseColor}, {&lows, kLowColor}}) {
    painter.setPen(chartPen(QColor::fromRgba(color), kLineWidth));
    painter.drawPolyline(*points);
  }
  drawEndDot(painter, closes.last(), QColor::fromRgba(kCloseColor));
}

}  // namespace kw
