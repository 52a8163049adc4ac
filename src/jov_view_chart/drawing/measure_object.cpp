#include "jov_view_chart/drawing/measure_object.h"

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/math_utils.h"
#include "jov_view_chart/drawing/drawing_painting.h"
#include "jov_view_chart/drawing/shapes/box_drawing.h"
#include "jov_view_chart/renderer/chart_text_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>
#include <numbers>

namespace kw {

namespace {

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kMinuteMs = 60'000;

void drawArrow(QPainter& canvas, QPointF tip, const QPen& pen, double angle) {
  QPainterPath path(tip - 6 * QPointF(std::cos(angle - std::numbers::pi / 6), std::sin(angle - std::numbers::pi / 6)));
  path.lineTo(tip);
  path.lineTo(tip - 6 * QPointF(std::cos(angle + std::numbers::pi / 6), std::sin(angle + std::numbers::pi / 6)));
  canvas.strokePath(path, pen);
}

}  // namespace

QString MeasureObject::formatDuration(qint64 milliseconds) {
  // The magnitude of the most negative value does not fit: one less does no harm.
  const qint64 ms =
      milliseconds == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : std::abs(milliseconds);
  QStringList parts;
  const qint64 days = ms / kDayMs;
  const qint64 hours = ms % kDayMs / kHourMs;
  const qint64 minutes = ms % kHourMs / kMinuteMs;
  if (days > 0) parts << QString::number(days) + u'd';
  if (hours > 0) parts << QString::number(hours) + u'h';
  if (minutes > 0) parts << QString::number(minutes) + u'm';
  return parts.isEmpty() ? QStringLiteral("0m") : parts.join(u' ');
}

QString MeasureObject::labelText(ChartDataPoint start, ChartDataPoint end, const QString& changeText,
                                 qint64 durationMs, const JovChartLocalizations& texts) {
  const double change = end.price - start.price;
  const double percent = start.price == 0 ? 0 : change / start.price * 100;
  const double bars = std::round(end.index - start.index);
  return changeText + QStringLiteral(" (") + MathUtils::formatPercent(percent) + QStringLiteral("%)\n") +
         texts.measureSpan(qint64(bars), formatDuration(durationMs));
}

QString MeasureObject::labelText() const {
  const double bars = std::round(std::fabs(end().index - start().index));
  const qint64 duration = mapper() && std::isfinite(bars) ? mapper()->getDurationForIndexCount(qint64(bars)) : 0;
  const JovChartLocalizations& texts = mapper() ? mapper()->style().texts() : JovChartLocalizations::english();
  return labelText(start(), end(), priceText(end().price - start().price), duration, texts);
}

bool MeasureObject::hitTest(double index, double price) const {
  return BoxDrawing::contains(start(), end(), index, price);
}

void MeasureObject::paint(QPainter& canvas, const ToScreen&) {
  const auto segment = mappedSegment();
  if (!segment) return;
  const QColor c = QColor::fromRgba(end().price - start().price > 0 ? kRise : kFall);
  const QRectF box = QRectF(segment->first, segment->second).normalized();
  canvas.fillRect(box, DrawingPainting::faded(c, 0.1));
  const QPointF centre = box.center();
  canvas.setPen(QPen(c, 1));
  canvas.drawLine(QPointF(box.left(), centre.y()), QPointF(box.right(), centre.y()));
  canvas.drawLine(QPointF(centre.x(), box.top()), QPointF(centre.x(), box.bottom()));
  const QPen arrow(c, 1.5);
  drawArrow(canvas, QPointF(box.left(), centre.y()), arrow, std::numbers::pi);
  drawArrow(canvas, QPointF(box.right(), centre.y()), arrow, 0);
  drawArrow(canvas, QPointF(centre.x(), box.top()), arrow, -std::numbers::pi / 2);
  drawArrow(canvas, QPointF(centre.x(), box.bottom()), arrow, std::numbers::pi / 2);

  // Two lines at 1.4 times the size apart, laid out one by one.
  const ChartTextPainter text;
  const QStringList lines = labelText().split(u'\n');
  std::vector<ChartTextLayout> layouts;
  double width = 0;
  for (const QString& line : lines) {
    layouts.push_back(text.layout(line, 12, c));
    width = std::max(width, layouts.back().width());
  }
  const double lineHeight = 12 * 1.4;
  const double height = lineHeight * double(layouts.size());
  const QRectF chart = mapper()->mainRect();
  double y = box.bottom() + 8;
  if (y + height + 12 > chart.bottom()) y = box.top() - height - 8;
  QRectF label(centre.x() - width / 2 - 8, y - 6, width + 16, height + 12);
  if (label.left() < chart.left()) {
    label.moveLeft(chart.left());
  } else if (label.right() > chart.right()) {
    label.moveRight(chart.right());
  }
  if (label.top() < chart.top()) {
    label.moveTop(chart.top());
  } else if (label.bottom() > chart.bottom()) {
    label.moveBottom(chart.bottom());
  }
  QPainterPath rounded;
  rounded.addRoundedRect(label, 4, 4);
  canvas.fillPath(rounded, DrawingPainting::faded(QColor::fromRgba(0xFF2A2E39), 0.8));
  for (size_t i = 0; i < layouts.size(); ++i) {
    const ChartTextLayout& line = layouts[i];
    const double top = label.top() + 6 + lineHeight * double(i) + (lineHeight - line.height()) / 2;
    ChartTextPainter::paint(canvas, line, QPointF(label.left() + 8, top));
  }
}

}  // namespace kw
