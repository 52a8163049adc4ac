#include "jov_view_chart/visuals/jov_visual_text_painter.h"

#include "jov_view_chart/visuals/jov_visual_fonts.h"
#include "jov_view_chart/visuals/jov_visual_glyph_stamps.h"
#include "jov_view_chart/visuals/jov_visual_pixels.h"

#include <QCoreApplication>
#include <QGlyphRun>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kw {
namespace {

// The text's lines, as splitting it at each line feed gives them (an empty
// text is one empty line), without making the list: captions are measured
// and painted every frame, and most are one line.
template <class Visit>
void forEachLine(QStringView text, Visit&& visit) {
  qsizetype start = 0;
  for (qsizetype end = text.indexOf(u'\n'); end >= 0; end = text.indexOf(u'\n', start)) {
    visit(text.sliced(start, end - start));
    start = end + 1;
  }
  visit(text.sliced(start));
}

}  // namespace

std::size_t JovVisualTextPainter::PreparedHash::of(const PreparedView& key) {
  return qHashMulti(0, std::get<0>(key), std::get<1>(key), std::get<2>(key));
}

JovVisualTextPainter::PreparedCache& JovVisualTextPainter::preparedCache() {
  thread_local PreparedCache cache;
  // Laid-out lines hold font engines, which must go before the application.
  static const bool cleared = [] {
    qAddPostRoutine([] { preparedCache().clear(); });
    return true;
  }();
  (void)cleared;
  return cache;
}

std::map<std::pair<int, int>, JovVisualTextPainter::Face>& JovVisualTextPainter::faces() {
  thread_local std::map<std::pair<int, int>, Face> kept;
  // Fonts and their metrics, as laid-out lines, go before the application.
  static const bool cleared = [] {
    qAddPostRoutine([] { faces().clear(); });
    return true;
  }();
  (void)cleared;
  return kept;
}

std::size_t JovVisualTextPainter::preparedLines() { return preparedCache().size(); }

thread_local std::size_t JovVisualTextPainter::blendedLines_ = 0;

JovVisualTextPainter::PreparedLine& JovVisualTextPainter::prepared(QStringView line, const Face& face, int weight) {
  auto& cache = preparedCache();
  const int pixelSize = face.font.pixelSize();
  auto found = cache.find(PreparedView{line, pixelSize, weight});
  if (found != cache.end()) return found->second;
  if (cache.size() >= kPreparedLines) cache.clear();
  PreparedKey key{line.toString(), pixelSize, weight};
  PreparedLine kept;
  kept.text = QStaticText(std::get<0>(key));
  kept.advance = face.metrics.horizontalAdvance(std::get<0>(key));
  kept.text.setTextFormat(Qt::PlainText);
  kept.text.prepare(QTransform(), face.font);
  return cache.emplace(std::move(key), std::move(kept)).first->second;
}

const JovVisualTextPainter::Face& JovVisualTextPainter::face(double fontSize, int weight) {
  auto& kept = faces();
  const std::pair<int, int> key{JovVisualFonts::textPixelSize(fontSize), weight};
  auto found = kept.find(key);
  if (found == kept.end()) {
    const QFont built = JovVisualFonts::text(fontSize, weight);
    const QFontMetricsF metrics(built);
    found = kept.emplace(key, Face{built, metrics, metrics.height()}).first;
  }
  return found->second;
}

QFont JovVisualTextPainter::font(double fontSize, int weight) { return face(fontSize, weight).font; }

double JovVisualTextPainter::lineHeight(double fontSize, int weight) { return face(fontSize, weight).height; }

double JovVisualTextPainter::ascent(double fontSize, int weight) { return face(fontSize, weight).metrics.ascent(); }

double JovVisualTextPainter::advance(const QString& line, double fontSize, int weight) {
  return face(fontSize, weight).metrics.horizontalAdvance(line);
}

QSizeF JovVisualTextPainter::measure(const QString& text, double fontSize, int weight) {
  const Face& f = face(fontSize, weight);
  double width = 0.0;
  qsizetype lines = 0;
  forEachLine(text, [&](QStringView line) {
    width = std::max(width, prepared(line, f, weight).advance);
    ++lines;
  });
  return {width, double(lines) * f.height};
}

void JovVisualTextPainter::readGlyphs(PreparedLine& line, const QFont& font, quint64 fontGeneration) {
  line.glyphsRead = true;
  line.fontGeneration = fontGeneration;
  line.stamps = nullptr;
  line.glyphs.clear();
  const QString text = line.text.text();
  // Runs of mixed directions are reordered; leave them to Qt.
  const bool leftToRight = std::all_of(text.begin(), text.end(), [](QChar c) {
    const QChar::Direction d = c.direction();
    return d != QChar::DirR && d != QChar::DirAL && d != QChar::DirRLE && d != QChar::DirRLO && d != QChar::DirRLI &&
           d != QChar::DirAN;
  });
  if (!leftToRight) return;
  // Laid out as a static text lays out its plain text, from its top-left
  // corner.
  QTextLayout layout(text, font);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine first = layout.createLine();
  if (first.isValid()) {
    first.setLeadingIncluded(true);
    first.setLineWidth(double(1 << 24));
    first.setPosition(QPointF(0.0, 0.0));
  }
  const bool oneLine = first.isValid() && !layout.createLine().isValid();
  layout.endLayout();
  if (!oneLine) return;
  // Glyphs from other fonts come in runs of their own: one font only.
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() != 1) return;
  JovVisualGlyphStamps* stamps = JovVisualGlyphStamps::of(runs[0].rawFont());
  if (!stamps || !stamps->usable()) return;
  const QList<quint32> indexes = runs[0].glyphIndexes();
  const QList<QPointF> positions = runs[0].positions();
  if (indexes.size() != positions.size()) return;
  std::vector<PlacedGlyph> glyphs;
  for (qsizetype i = 0; i < indexes.size(); ++i) {
    // Laid-out positions are whole 1/64 pixels.
    const double x = positions[i].x() * 64.0;
    const double y = positions[i].y() * 64.0;
    if (x != std::round(x) || y != std::round(y) || !(std::abs(x) < 1e8) || !(std::abs(y) < 1e8)) return;
    glyphs.push_back({indexes[i], int(x), int(y)});
  }
  line.stamps = stamps;
  line.glyphs = std::move(glyphs);
}

bool JovVisualTextPainter::blendLine(const JovVisualPixels& pixels, PreparedLine& line, const QFont& font,
                                     quint64 fontGeneration, QPointF topLeft, std::uint32_t premultiplied) {
  if (!line.glyphsRead || line.fontGeneration != fontGeneration) readGlyphs(line, font, fontGeneration);
  if (!line.stamps) return false;
  int x = 0;
  int y = 0;
  const QPointF at = pixels.toDevice.map(topLeft);
  if (!JovVisualGlyphStamps::toFixed(at.x(), x) || !JovVisualGlyphStamps::toFixed(at.y(), y)) return false;
  // Every glyph's stamp before any is blended: a glyph Qt does not draw in
  // grey leaves the whole line to Qt.
  line.stamps->trim();
  QVarLengthArray<JovVisualGlyphStamps::Stamp*, 32> stamps;
  for (const PlacedGlyph& glyph : line.glyphs) {
    JovVisualGlyphStamps::Stamp& stamp = line.stamps->stamp(glyph.index, (x + glyph.x) & 63);
    if (!stamp.grey) return false;
    stamps.push_back(&stamp);
  }
  ++blendedLines_;
  if (premultiplied == 0) return true;
  JovVisualGlyphStamps::Ink& ink = line.stamps->ink(premultiplied);
  for (qsizetype i = 0; i < stamps.size(); ++i) {
    const PlacedGlyph& glyph = line.glyphs[size_t(i)];
    JovVisualGlyphStamps::blend(pixels, *stamps[i], x + glyph.x, y + glyph.y, ink);
  }
  return true;
}

std::optional<JovVisualPixels> JovVisualTextPainter::pixelsFor(QPainter& canvas) {
  // Glyphs blend straight into an image the painter only moves over, with
  // the text antialiased in grey as Qt's glyph cache holds it.
  if (!canvas.testRenderHint(QPainter::TextAntialiasing) ||
      canvas.testRenderHint(QPainter::VerticalSubpixelPositioning) ||
      canvas.deviceTransform().type() > QTransform::TxTranslate) {
    return std::nullopt;
  }
  std::optional<JovVisualPixels> pixels = JovVisualPixels::of(canvas);
  if (pixels && pixels->image->format() != QImage::Format_ARGB32_Premultiplied) pixels.reset();
  return pixels;
}

void JovVisualTextPainter::paint(QPainter& canvas, QPointF topLeft, const QString& text, const QColor& color,
                                 double fontSize, int weight) {
  paint(canvas, pixelsFor(canvas), topLeft, text, color, fontSize, weight);
}

void JovVisualTextPainter::paint(QPainter& canvas, const std::optional<JovVisualPixels>& pixels, QPointF topLeft,
                                 const QString& text, const QColor& color, double fontSize, int weight) {
  const Face& f = face(fontSize, weight);
  // The pen's colour as Qt's raster engine premultiplies it.
  const std::uint32_t premultiplied = color.rgba64().premultiplied().toArgb32();
  const quint64 fontGeneration = pixels ? JovVisualFonts::generation() : 0;
  // The painter's font and pen are only set for lines left to Qt.
  bool penSet = false;
  double top = topLeft.y();
  forEachLine(text, [&](QStringView line) {
    if (!line.isEmpty()) {
      PreparedLine& kept = prepared(line, f, weight);
      const QPointF at(topLeft.x(), top);
      if (!pixels || !blendLine(*pixels, kept, f.font, fontGeneration, at, premultiplied)) {
        if (!penSet) {
          canvas.setFont(f.font);
          canvas.setPen(color);
          penSet = true;
        }
        canvas.drawStaticText(at, kept.text);
      }
    }
    top += f.height;
  });
}

std::vector<QString> JovVisualTextPainter::wrap(const QString& text, double fontSize, int weight, double width,
                                                int maxLines) {
  const Face& f = face(fontSize, weight);
  const double lineWidth = std::isfinite(width) ? std::max(width, 1.0) : 1.0;
  const size_t cap = size_t(std::max(maxLines, 1));
  std::vector<QString> lines;
  qsizetype lastStart = 0;  // where the last kept line starts in `text`
  bool overflow = false;
  qsizetype paragraphStart = 0;
  for (const QStringView paragraph : QStringView(text).split(u'\n')) {
    if (paragraph.isEmpty()) {
      if (lines.size() == cap) {
        overflow = true;
        break;
      }
      lastStart = paragraphStart;
      lines.emplace_back();
    } else {
      QTextLayout layout(paragraph.toString(), f.font);
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(option);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        if (lines.size() == cap) {
          overflow = true;
          break;
        }
        lastStart = paragraphStart + line.textStart();
        QString kept = paragraph.mid(line.textStart(), line.textLength()).toString();
        // A wrapped line keeps the space it broke at; it takes no room.
        while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
        lines.push_back(std::move(kept));
      }
      layout.endLayout();
    }
    if (overflow) break;
    paragraphStart += paragraph.size() + 1;
  }
  if (overflow) {
    // The last kept line and everything after it, on one elided line.
    QString rest = text.mid(lastStart);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    lines.back() = f.metrics.elidedText(rest, Qt::ElideRight, lineWidth);
  }
  return lines;
}

}  // namespace kw
