#include "kit/widgets/elided_text_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTransform>

#include <climits>
#include <cmath>

namespace kw {

namespace {

// A laid-out line's advance is the sum of its glyph advances that
// horizontalAdvance takes, but for the spaces that end it: a plain line
// without them is measured by the layout that draws it.
bool measuredByLayout(const QString& text) { return !text.isEmpty() && !text.back().isSpace() && isPlainLine(text); }

// Lays the text out as a static text does (each line as wide as a layout
// allows, its leading included, the lines stacked) and returns its glyphs and
// the first line's advance.
double layOut(const QString& text, const QFont& font, QList<QGlyphRun>& runs) {
  QTextLayout layout(text, font);
  layout.setCacheEnabled(true);
  double advance = 0;
  double height = 0;
  bool first = true;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(INT_MAX / 256);
    line.setPosition(QPointF(0, height));
    height += line.height();
    if (line.leading() < 0) height += std::ceil(line.leading());
    if (first) advance = line.horizontalAdvance();
    first = false;
  }
  layout.endLayout();
  runs = layout.glyphRuns();
  return advance;
}

}  // namespace

bool isPlainLine(const QString& text) {
  for (const QChar c : text) {
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph)
      return false;
  }
  return true;
}

void ElidedTextLine::setText(const QString& text, const QFont& font) {
  if (text == text_ && font == font_) return;
  text_ = text;
  font_ = font;
  natural_.reset();
  width_.reset();
  glyphsText_.reset();
}

double ElidedTextLine::naturalWidth() const {
  if (natural_) return *natural_;
  // Most lines are drawn whole after they are measured: laid out here, the
  // text is shaped once for both.
  if (font_.pixelSize() > 0 && measuredByLayout(text_)) {
    natural_ = layOut(text_, font_, glyphs_);
    glyphsText_ = text_;
  } else {
    natural_ = QFontMetricsF(font_).horizontalAdvance(text_);
  }
  return *natural_;
}

const QString& ElidedTextLine::shownText(double width) const {
  prepare(width);
  return shown_;
}

double ElidedTextLine::shownWidth(double width) const {
  prepare(width);
  // A cut text is measured only when asked: most lines are only drawn, and
  // measuring shapes the text once more.
  if (!shownWidth_) shownWidth_ = QFontMetricsF(font_).horizontalAdvance(shown_);
  return *shownWidth_;
}

void ElidedTextLine::prepare(double width) const {
  if (width_ == width) return;
  width_ = width;
  if (naturalWidth() > width) {
    shown_ = QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width);
    shownWidth_.reset();
  } else {
    shown_ = text_;
    shownWidth_ = naturalWidth();
  }
  staticShown_ = false;
}

bool ElidedTextLine::byGlyphs(const QPainter& painter) const {
  return font_.pixelSize() > 0 && painter.deviceTransform().type() <= QTransform::TxScale;
}

void ElidedTextLine::draw(QPainter& painter, QPointF topLeft, double width) const {
  prepare(width);
  if (shown_.isEmpty()) return;
  painter.setFont(font_);
  if (byGlyphs(painter)) {
    if (glyphsText_ != shown_) {
      layOut(shown_, font_, glyphs_);
      glyphsText_ = shown_;
    }
    for (const QGlyphRun& run : glyphs_) painter.drawGlyphRun(topLeft, run);
    return;
  }
  if (!staticShown_) {
    staticText_.setTextFormat(Qt::PlainText);
    staticText_.setText(shown_);
    staticText_.prepare(QTransform(), font_);
    staticShown_ = true;
  }
  painter.drawStaticText(topLeft, staticText_);
}

}  // namespace kw
