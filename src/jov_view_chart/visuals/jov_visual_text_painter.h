#pragma once

#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QSizeF>
#include <QStaticText>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;

namespace kw {

class JovVisualGlyphStamps;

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
  // The pixels texts blend into directly in the painter's present state,
  // none where Qt draws them: read once for the texts of one painter state
  // and handed to each of their paints, which must find the painter in
  // that state.
  static std::optional<JovVisualPixels> pixelsFor(QPainter& canvas);
  void paint(QPainter& canvas, const std::optional<JovVisualPixels>& pixels, QPointF topLeft, const QString& text,
             const QColor& color, double fontSize, int weight);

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
  // How many lines this thread has blended into the pixels itself.
  static std::size_t blendedLines() { return blendedLines_; }

 private:
  struct Face {
    QFont font;
    QFontMetricsF metrics;
    // The line height, asked of the metrics once: each asking finds the
    // font's engine again.
    double height = 0.0;
  };
  const Face& face(double fontSize, int weight);
  // A glyph of a laid-out line: its origin in 1/64 pixels from the line's
  // top-left corner, as the static text places it.
  struct PlacedGlyph {
    std::uint32_t index = 0;
    int x = 0;
    int y = 0;
  };
  struct PreparedLine {
    QStaticText text;
    double advance = 0.0;
    // The glyphs for blending into the pixels directly, read at the line's
    // first paint and again once the application's fonts change; `stamps`
    // stays null for a line left to Qt (glyphs from more than one font,
    // right-to-left text, a font Qt draws as outlines or whose blend is not
    // known here).
    bool glyphsRead = false;
    quint64 fontGeneration = 0;
    JovVisualGlyphStamps* stamps = nullptr;
    std::vector<PlacedGlyph> glyphs;
  };
  using PreparedKey = std::tuple<QString, int, int>;  // line, pixel size, weight
  using PreparedView = std::tuple<QStringView, int, int>;
  static PreparedView viewOf(const PreparedView& key) { return key; }
  static PreparedView viewOf(const PreparedKey& key) { return {std::get<0>(key), std::get<1>(key), std::get<2>(key)}; }
  // Hashed rather than ordered: a frame looks up each caption's lines twice
  // (measured, then painted), and a search of an ordered cache compares
  // whole strings at every level of it.
  struct PreparedHash {
    using is_transparent = void;
    static std::size_t of(const PreparedView& key);
    template <class Key>
    std::size_t operator()(const Key& key) const {
      return of(viewOf(key));
    }
  };
  struct PreparedEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return viewOf(a) == viewOf(b);
    }
  };
  using PreparedCache = std::unordered_map<PreparedKey, PreparedLine, PreparedHash, PreparedEqual>;
  // One per painting thread, as fonts are; looked up by a view of the line,
  // so a line painted again is not copied to be found.
  static PreparedCache& preparedCache();
  // The line laid out in the face, with its advance.
  static PreparedLine& prepared(QStringView line, const Face& face, int weight);
  static void readGlyphs(PreparedLine& line, const QFont& font, quint64 fontGeneration);
  // Blends the line's glyphs into the pixels with its top-left corner at
  // `topLeft`, as drawStaticText draws them; false, painting nothing, when
  // the line is left to Qt.
  static bool blendLine(const JovVisualPixels& pixels, PreparedLine& line, const QFont& font, quint64 fontGeneration,
                        QPointF topLeft, std::uint32_t premultiplied);

  // Keyed by the rounded pixel size and the weight; sizes are bounded by
  // the scene limits, so this stays small. One per painting thread, as
  // fonts are, so a renderer made for each frame finds the faces of the
  // frames before.
  static std::map<std::pair<int, int>, Face>& faces();

  static thread_local std::size_t blendedLines_;
};

}  // namespace kw
