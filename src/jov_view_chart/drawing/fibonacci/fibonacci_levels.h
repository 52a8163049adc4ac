#pragma once

#include <QColor>
#include <QString>

#include <array>

class QPainter;
class QPointF;

namespace kw {

// The eleven Fibonacci ratios the retracement, the extension and the
// Fibonacci channel draw, their colours, and their labels.
class FibonacciLevels {
 public:
  static constexpr std::array<double, 11> kRatios{0.0, 0.236, 0.382, 0.5,   0.618, 0.786,
                                                  1.0, 1.618, 2.618, 3.618, 4.236};

  // Level i's colour (i modulo the table).
  static QColor levelColor(size_t i);
  // "61.8% (1,234.50)", with the price written by DrawingPriceText.
  static QString retracementLabel(double ratio, const QString& price);
  // "0.618 (1,234.50)".
  static QString extensionLabel(double ratio, const QString& price);
  // A label in 10 px text with its vertical centre at `at`'s y; its left
  // edge at `at`'s x, or its right edge there when `rightAligned`.
  static void paintLabel(QPainter& canvas, const QString& text, const QColor& color, QPointF at,
                         bool rightAligned = false);
};

}  // namespace kw
