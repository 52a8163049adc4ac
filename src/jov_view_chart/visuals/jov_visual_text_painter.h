#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QSizeF>
#include <QStaticText>
#include <QString>

#include <cstddef>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

class QPainter;

namespace kw {

// The one text layout object of a renderer or table overlay: plain texts
// in the chart's text font, one line per line feed, with the font metrics
// of each size and weight made once.
class JovVisualTextPainter {
 public:
  // Width of the longest line by the number of lines times the line height
  // (lines are laid out as for paint, and kept).
  QSizeF measure(const QString& text, double fontSize, int weight);
  // Paints the lines from the top-left corner, left-aligned. Lines are
  // laid out once and kept (see kPreparedLines), so a text painted every
  // frame is shaped once.
  void paint(QPainter& canvas, QPointF topLeft, const QString& text, const QColor& color, double fontSize, int weight);

  // The text broken into lines no wider than `width` (at word boundaries,
  // else anywhere), at most `maxLines` of them (at least 1); when more were
  // needed the last kept line ends in an ellipsis. An empty text is one
  // empty line.
  std::vector<QString> wrap(const QString& text, double fontSize, int weight, double width, int maxLines);
  double lineHeight(double fontSize, int weight);
  double ascent(double fontSize, int weight);
  double advance(const QString& line, double fontSize, int weight);
  QFont font(double fontSize, int weight);

 // Laid-out lines kept by the painting thread; they start over when a new
  // one would pass this.
  static constexpr std::size_t kPreparedLines = 4096;
  // How many are kept now.
  static std::size_t preparedLines();

 private:
  struct Face {
    QFont font;
    QFontMetricsF metrics;
    // The line height, asked of the metrics once: each asking finds the
    // font's engine again.
    double height = 0.0;
  };
  const Face& face(double fontSize, int weight);
  struct PreparedLine {
    QStaticText text;
    double advance = 0.0;
  };
  using PreparedKey = std::tuple<QString, int, int>;  // line, pixel size, weight
  // One per painting thread, as fonts are; looked up by a view of the line,
  // so a line painted again is not copied to be found.
  static std::map<PreparedKey, PreparedLine, std::less<>>& preparedCache();
  // The line laid out in the face, with its advance.
  static const PreparedLine& prepared(QStringView line, const Face& face, int weight);

  // Keyed by the rounded pixel size and the weight; sizes are bounded by
  // the scene limits, so this stays small. One per painting thread, as
  // fonts are, so a renderer made for each frame finds the faces of the
  // frames before.
  static std::map<std::pair<int, int>, Face>& faces();
};

}  // namespace kw
