/*
 * Forwards paint, resize, enter and leave events to callbacks set by the owner. Each is tested
 * first, because calling an empty std::function throws.
 */
#include "kit/widgets/fields/input_field_box.h"

#include <QPainter>

namespace kw::detail {

InputFieldBox::InputFieldBox(QWidget* parent) : KitWidget(parent) {}

void InputFieldBox::paintEvent(QPaintEvent*) {
  if (!paint) return;
  QPainter painter(this);
  paint(painter);
}

void InputFieldBox::resizeEvent(QResizeEvent* event) {
  // The base class handles the event before the callback runs.
  KitWidget::resizeEvent(event);
  if (onResize) onResize();
}

void InputFieldBox::enterEvent(QEnterEvent* event) {
  KitWidget::enterEvent(event);
  if (onHover) onHover(true);
}

void InputFieldBox::leaveEvent(QEvent* event) {
  KitWidget::leaveEvent(event);
  if (onHover) onHover(false);
}

}  // namespace kw::detail
