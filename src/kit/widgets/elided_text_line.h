#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QStaticText>
#include <QString>

#include <optional>

class QPainter;

namespace kw {

// Whether the text holds no tab or other control, no format character and no
// line or paragraph break: such a line lays out in a QTextLayout as drawText
// and horizontalAdvance take it.
bool isPlainLine(const QString& text);

// One line of text a cell paints again and again at few widths: measured
// once per text, cut with an ellipsis and shaped once per text and width,
// so a repaint draws glyphs without laying the text out again.
class ElidedTextLine {
 public:
  // Keeps what is measured when neither changes.
  void setText(const QString& text, const QFont& font);
  const QString& text() const { return text_; }
  const QFont& font() const { return font_; }
  double naturalWidth() const;
  // The text as drawn at the width.
  const QString& shownText(double width) const;
  double shownWidth(double width) const;  // the advance of shownText(width)
  // Draws the line at the width with its top-left corner at topLeft, in
  // the painter's pen; sets the painter's font.
  void draw(QPainter& painter, QPointF topLeft, double width) const;

 private:
  void prepare(double width) const;
  // A font sized in pixels, drawn moved or scaled (a screen of more pixels
  // than points), draws the glyphs its layout placed. Turned or sheared, or
  // in a font sized in points (its pixels follow the device's resolution), a
  // static text lays the text out again for the device, as it must be.
  bool byGlyphs(const QPainter& painter) const;

  QString text_;
  QFont font_;
  mutable std::optional<double> natural_;
  mutable std::optional<double> width_;  // the width shown_ is for
  mutable QString shown_;
  mutable std::optional<double> shownWidth_;  // none: not measured yet
  mutable QStaticText staticText_;
  mutable bool staticShown_ = false;  // staticText_ holds shown_ prepared
  mutable QList<QGlyphRun> glyphs_;
  mutable std::optional<QString> glyphsText_;  // the text glyphs_ hold laid out
};

}  // namespace kw
