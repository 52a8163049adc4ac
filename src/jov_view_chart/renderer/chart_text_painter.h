#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <QHash>

#include <map>
#include <unordered_map>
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
  using FontKey = std::pair<int, int>;
  static FontKey fontKeyOf(double pixelSize, int weight);
  const QFont& fontFor(FontKey key, double pixelSize) const;

  struct MeasureKey {
    FontKey font;
    QString text;
    bool operator==(const MeasureKey&) const = default;
  };
  struct MeasureKeyHash {
    size_t operator()(const MeasureKey& key) const { return qHashMulti(0, key.font.first, key.font.second, key.text); }
  };
  struct Measured {
    double ascent = 0;
    double lineHeight = 0;
    QSizeF size;
  };
  // The axes measure each of their texts to lay them out and again to
  // paint them; shaping a text is most of a measure.
  static constexpr size_t kMaxMeasured = 512;
  struct ThreadTexts;

  // A frame uses three or four sizes; the fonts are made once per painter.
  mutable std::map<FontKey, QFont> fonts_;
  mutable std::unordered_map<MeasureKey, Measured, MeasureKeyHash> measured_;
};

}  // namespace kw
