#include "common/widgets/button_widget.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace kw {
namespace {

const QColor kIconOverlay(255, 255, 255, 51);  // white at 20 %

QSize contentSize(const QWidget* content) {
  return content->sizeHint().expandedTo(content->minimumSize()).boundedTo(content->maximumSize());
}

}  // namespace

ButtonWidget::ButtonWidget(ButtonWidgetOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  if (options_.tooltip) setToolTip(kw::tr(*options_.tooltip));
  if (options_.icon) {
    options_.icon->setParent(this);
    // The button takes every press, wherever on it.
    options_.icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (options_.width || options_.height) {
    const QSize content = sizeHint();
    setFixedSize(options_.width ? qCeil(*options_.width) : content.width(),
                 options_.height ? qCeil(*options_.height) : content.height());
  }
  placeIcon();
}

QSize ButtonWidget::sizeHint() const {
  QSize content = options_.icon ? contentSize(options_.icon).expandedTo(QSize(0, 0)) : QSize(0, 0);
  if (options_.width) content.setWidth(qCeil(*options_.width));
  if (options_.height) content.setHeight(qCeil(*options_.height));
  return content;
}

void ButtonWidget::placeIcon() {
  if (!options_.icon) return;
  const QSize size = contentSize(options_.icon).boundedTo(this->size()).expandedTo(QSize(0, 0));
  options_.icon->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void ButtonWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeIcon();
}

void ButtonWidget::paintEvent(QPaintEvent*) {
  if (!hovering_ && !pressed_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), options_.borderRadius, options_.borderRadius);
  painter.fillPath(shape, kIconOverlay);
}

void ButtonWidget::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHovering(true);
}

void ButtonWidget::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovering(false);
}

void ButtonWidget::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  update();
}

void ButtonWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  update();
}

void ButtonWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) {
    event->ignore();
    return;
  }
  pressed_ = false;
  update();
  if (rect().contains(event->position().toPoint())) invokeTap();
}

void ButtonWidget::invokeTap() {
  if (!options_.onTap) return;
  if (QWidget* focused = QApplication::focusWidget()) {
    // The focused field finishes its edit before the action reads it.
    focused->clearFocus();
    scheduler().post([this, guard = lifetime_.guard()] {
      if (guard && isVisible() && options_.onTap) options_.onTap();
    });
    return;
  }
  options_.onTap();
}

}  // namespace kw
