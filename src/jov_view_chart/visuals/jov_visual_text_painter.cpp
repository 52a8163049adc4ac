#include "jov_view_chart/visuals/jov_visual_text_painter.h"

#include "jov_view_chart/visuals/jov_visual_fonts.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStaticText>
#include <QTransform>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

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

std::map<JovVisualTextPainter::PreparedKey, JovVisualTextPainter::PreparedLine, std::less<>>&
JovVisualTextPainter::preparedCache() {
  thread_local std::map<PreparedKey, PreparedLine, std::less<>> cache;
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

const JovVisualTextPainter::PreparedLine& JovVisualTextPainter::prepared(QStringView line, const Face& face,
                                                                         int weight) {
  auto& cache = preparedCache();
  const int pixelSize = face.font.pixelSize();
  auto found = cache.find(std::tuple<QStringView, int, int>{line, pixelSize, weight});
  if (found != cache.end()) return found->second;
  if (cache.size() >= kPreparedLines) cache.clear();
  PreparedKey key{line.toString(), pixelSize, weight};
  PreparedLine kept{QStaticText(std::get<0>(key)), face.metrics.horizontalAdvance(std::get<0>(key))};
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

void JovVisualTextPainter::paint(QPainter& canvas, QPointF topLeft, const QString& text, const QColor& color,
                                 double fontSize, int weight) {
  const Face& f = face(fontSize, weight);
  canvas.setFont(f.font);
  canvas.setPen(color);
  double top = topLeft.y();
  forEachLine(text, [&](QStringView line) {
    if (!line.isEmpty()) canvas.drawStaticText(QPointF(topLeft.x(), top), prepared(line, f, weight).text);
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
