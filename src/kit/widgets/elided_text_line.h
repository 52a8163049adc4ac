#pragma once

#include <QFont>
#include <QPointF>
#include <QStaticText>
#include <QString>

#include <optional>

class QPainter;

namespace kw {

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

  QString text_;
  QFont font_;
  mutable std::optional<double> natural_;
  mutable std::optional<double> width_;  // the width shown_ and staticText_ are for
  mutable QString shown_;
  mutable std::optional<double> shownWidth_;  // none: not measured yet
  mutable QStaticText staticText_;
};

}  // namespace kw
