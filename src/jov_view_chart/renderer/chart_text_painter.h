#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <map>
#include <utility>

class QPainter;

namespace kw {

// One laid-out chart text: what to draw and how large it is. Lines break
// only at "\n".
struct ChartTextLayout {
  QString text{};
  QFont font{};
  QColor color{};
  QSizeF size{};
  double ascent = 0;
  double lineHeight = 0;

  double width() const { return size.width(); }
  double height() const { return size.height(); }
};

// The frame's one text layout object: every chart text is set in Noto Sans
// CJK SC (Latin and Chinese alike) at a pixel size, measured once, and
// painted by its top-left corner.
class ChartTextPainter {
 public:
  static constexpr const char* kFontFamily = "Noto Sans CJK SC";
  static constexpr int kNormal = 400;
  static constexpr int kSemiBold = 600;

  ChartTextLayout layout(const QString& text, double pixelSize, QColor color, int weight = kNormal) const;
  static void paint(QPainter& painter, const ChartTextLayout& text, QPointF topLeft);

  // The chart font at a pixel size (at least 1) and weight (100..900).
  static QFont chartFont(double pixelSize, int weight = kNormal);

 private:
  const QFont& fontFor(double pixelSize, int weight) const;

  // A frame uses three or four sizes; the fonts are made once per painter.
  mutable std::map<std::pair<int, int>, QFont> fonts_;
};

}  // namespace kw
