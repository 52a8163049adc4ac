/*
 * Provides a fixed-size toolbar control whose content is painted by a callback, along with a
 * helper that draws an SVG in a single colour. Mouse input passes through one pressed flag: a
 * press sets it, moves feed the drag callback while it holds, and the release clears it and may
 * fire the tap.
 */
#include "jov_view_chart/widget/drawing_toolbar_control.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace kw {

DrawingToolbarControl::DrawingToolbarControl(QSizeF contentSize, Paint paint, QWidget* parent)
    : QWidget(parent), contentSize_(contentSize), paint_(std::move(paint)) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

QSize DrawingToolbarControl::sizeHint() const {
  return QSize(int(std::ceil(contentSize_.width() + 2 * kPaddingX)),
               int(std::ceil(contentSize_.height() + 2 * kPaddingY)));
}

void DrawingToolbarControl::paintIcon(QPainter& painter, const QString& path, QRectF rect, QColor color) {
  if (rect.isEmpty()) return;
  QSvgRenderer svg(path);
  // A picture that cannot be loaded leaves the box empty.
  if (!svg.isValid()) return;
  // Drawn at the device's pixels, then filled with the tint where it covers.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // A 16 x 16 box at a ratio of 1.5 is rendered as 24 x 24 pixels, which keeps it sharp.
  const QSize pixels = (rect.size() * ratio).toSize();
  if (pixels.isEmpty()) return;
  QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and leftover alpha would be tinted below.
  picture.fill(Qt::transparent);
  {
    QPainter ink(&picture);
    ink.setRenderHint(QPainter::Antialiasing, true);
    svg.render(&ink, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // SourceIn keeps the coverage already drawn and replaces its colour, so soft edges stay soft
    // and the SVG's own colours are lost.
    ink.setCompositionMode(QPainter::CompositionMode_SourceIn);
    ink.fillRect(picture.rect(), color);
  }
  // Makes the 24 pixels span 16 logical units again when drawn.
  picture.setDevicePixelRatio(ratio);
  painter.drawImage(rect.topLeft(), picture);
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
    const QPointF delta = event->globalPosition() - lastGlobal_;
    // Moved on with each event, so deltas are steps and not the distance from the press.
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
    tap();
  }
}

}  // namespace kw
