#include "common/widgets/text_widget.h"

#include "common/i18n/translation.h"

#include <QPalette>

namespace kw {

TextWidget::TextWidget(TextWidgetOptions options, QWidget* parent) : QLabel(parent), options_(std::move(options)) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
  apply();
}

TextWidget::TextWidget(const QString& text, QColor color, double size, QWidget* parent)
    : TextWidget(TextWidgetOptions{.text = text, .color = color, .size = size}, parent) {}

void TextWidget::setSourceText(const QString& text) {
  if (text == options_.text) return;
  options_.text = text;
  apply();
}

void TextWidget::apply() {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, options_.color.value_or(options_.style.color));
  setPalette(pal);

  QFont f = font();
  f.setPixelSize(qMax(1, qRound(options_.size.value_or(options_.style.size))));
  f.setWeight(static_cast<QFont::Weight>(options_.weight.value_or(options_.style.weight)));
  setFont(f);

  setWordWrap(options_.softWrap);
  setText(options_.text.isEmpty() ? QString() : kw::tr(options_.text));
  updateGeometry();
}

QSize TextWidget::sizeHint() const { return options_.text.isEmpty() ? QSize(0, 0) : QLabel::sizeHint(); }

QSize TextWidget::minimumSizeHint() const {
  return options_.text.isEmpty() ? QSize(0, 0) : QLabel::minimumSizeHint();
}

}  // namespace kw
