#include "kit/widgets/elided_text_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

namespace kw {

void ElidedTextLine::setText(const QString& text, const QFont& font) {
  if (text == text_ && font == font_) return;
  text_ = text;
  font_ = font;
  natural_.reset();
  width_.reset();
}

double ElidedTextLine::naturalWidth() const {
  if (!natural_) natural_ = QFontMetricsF(font_).horizontalAdvance(text_);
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
  staticText_.setTextFormat(Qt::PlainText);
  staticText_.setText(shown_);
  staticText_.prepare(QTransform(), font_);
}

void ElidedTextLine::draw(QPainter& painter, QPointF topLeft, double width) const {
  prepare(width);
  if (shown_.isEmpty()) return;
  painter.setFont(font_);
  painter.drawStaticText(topLeft, staticText_);
}

}  // namespace kw
