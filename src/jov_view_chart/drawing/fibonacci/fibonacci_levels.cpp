/*
 * Supplies the colours and label texts of Fibonacci levels and paints the labels, keeping nothing
 * between calls.
 */
#include "jov_view_chart/drawing/fibonacci/fibonacci_levels.h"

#include "jov_view_chart/renderer/chart_text_painter.h"

#include <QPointF>

namespace kw {

QColor FibonacciLevels::levelColor(size_t i) {
  static constexpr std::array<QRgb, 11> kColors{0xFF9E9E9E, 0xFFF44336, 0xFFFF9800, 0xFFFFEB3B, 0xFF4CAF50, 0xFF2196F3,
                                                0xFF9E9E9E, 0xFF9C27B0, 0xFF009688, 0xFFE91E63, 0xFF3F51B5};
  // The modulo keeps every index inside the table: 11 takes the first colour again.
  return QColor::fromRgba(kColors[i % kColors.size()]);
}

QString FibonacciLevels::retracementLabel(double ratio, const QString& price) {
  // One decimal of a percentage holds three decimals of the ratio, so 0.236 becomes 23.6%; a finer
  // ratio would be rounded.
  return QString::number(ratio * 100, 'f', 1) + QStringLiteral("% (") + price + u')';
}

QString FibonacciLevels::extensionLabel(double ratio, const QString& price) {
  return QString::number(ratio, 'f', 3) + QStringLiteral(" (") + price + u')';
}

void FibonacciLevels::paintLabel(QPainter& canvas, const QString& text, const QColor& color, QPointF at,
                                 bool rightAligned) {
  const ChartTextPainter painter;
  const ChartTextLayout label = painter.layout(text, 10, color);
  // The text is laid out first because its width decides the left edge: right-aligned at 100, a
  // label 40 wide starts at 60.
  const double left = rightAligned ? at.x() - label.width() : at.x();
  ChartTextPainter::paint(canvas, label, QPointF(left, at.y() - label.height() / 2));
}

}  // namespace kw
