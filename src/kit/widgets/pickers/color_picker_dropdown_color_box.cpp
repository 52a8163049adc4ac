/*
 * Paints one colour as a fixed-size rounded square, and repaints when assign() accepts a new one.
 */
#include "kit/widgets/pickers/color_picker_dropdown_color_box.h"

#include <QPainter>

namespace kw::detail {

ColorPickerColorBox::ColorPickerColorBox(QColor color, QWidget* parent) : KitWidget(parent), color_(color) {
  setFixedSize(kSize, kSize);
}

void ColorPickerColorBox::setColor(QColor color) {
  if (assign(color_, color)) update();
}

void ColorPickerColorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color(KitColorRole::track), 1));
  p.setBrush(color(KitColor::fixed(color_)));
  // The half-pixel inset centres the one-pixel outline on whole pixels, from 0.5 to 17.5 in the
  // 18-pixel box.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

}  // namespace kw::detail
