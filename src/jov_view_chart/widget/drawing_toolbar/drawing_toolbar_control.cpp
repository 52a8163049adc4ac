/*
 * Sizes a toolbar control once from its content box, leaves the drawing of that box to a callback,
 * and turns primary-button input into either drag steps or a tap. A press arms the control and
 * records the pointer, moves report travel only if a drag callback is set, and the release disarms
 * it and may run the tap.
 */
#include "jov_view_chart/widget/drawing_toolbar/drawing_toolbar_control.h"

#include "jov_view_chart/kit/chart_icon_widget.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

DrawingToolbarControl::DrawingToolbarControl(QSizeF contentSize, Paint paint, QWidget* parent)
    : QWidget(parent), contentSize_(contentSize), paint_(std::move(paint)) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

QSize DrawingToolbarControl::sizeHint() const {
  // Rounded up so a fractional content size is not cut: 20.5 x 14 becomes 33 x 22 with the
  // padding.
  return QSize(int(std::ceil(contentSize_.width() + 2 * kPaddingX)),
               int(std::ceil(contentSize_.height() + 2 * kPaddingY)));
}

void DrawingToolbarControl::paintIcon(QPainter& painter, const QString& path, QRectF rect, QColor color) {
  if (rect.isEmpty()) return;
  // The kit draws square pictures: one as large as the box's longer side,
  // centred on it.
  const double side = std::max(rect.width(), rect.height());
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QImage picture = ChartIconWidget::render({IconWidgetType::svg, path, side, color}, ratio);
  picture.setDevicePixelRatio(ratio);
  // For a box 10 wide and 20 high, side is 20 and the picture starts 5 left of the box.
  painter.drawImage(QPointF(rect.center().x() - side / 2, rect.center().y() - side / 2), picture);
}

void DrawingToolbarControl::paintEvent(QPaintEvent*) {
  if (!paint_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF content(QPointF(kPaddingX, kPaddingY), contentSize_);
  paint_(painter, content);
}

void DrawingToolbarControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  pressed_ = true;
  lastGlobal_ = event->globalPosition();
  event->accept();
}

void DrawingToolbarControl::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return event->accept();
  if (onDrag_) {
    // Global positions keep the travel right even when the drag moves this widget under the
    // pointer.
    const QPointF delta = event->globalPosition() - lastGlobal_;
    lastGlobal_ = event->globalPosition();
    if (!delta.isNull()) onDrag_(delta);
  }
  event->accept();
}

void DrawingToolbarControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return event->accept();
  pressed_ = false;
  event->accept();
  if (!onDrag_ && onTap_ && rect().contains(event->position().toPoint())) {
    // The tap may rebuild the toolbar and retire this very control.
    const std::function<void()> tap = onTap_;
    // Runs last, from the local copy: no member may be touched after it.
    tap();
  }
}

}  // namespace kw
