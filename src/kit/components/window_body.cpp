/*
 * Holds one optional content widget in a layout and paints the box around it, with square or
 * rounded bottom corners. The same outline function shapes both the background fill and the
 * border, so the two follow the same corners.
 */
#include "kit/components/window_body.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kw {
namespace {

// The hairline shadow (the bevel's dark one, 0.49 pixels high) sits on the
// body's own top row: a widget cannot paint above its box.
constexpr double kTopShadowCover = 0.49;

QPainterPath bodyShape(const QRectF& box, bool roundedBottom) {
  QPainterPath path;
  if (!roundedBottom) {
    path.addRect(box);
    return path;
  }
  const double r = WindowBody::kBottomRadius;
  path.moveTo(box.topLeft());
  path.lineTo(box.topRight());
  path.lineTo(box.right(), box.bottom() - r);
  // Qt angles run counterclockwise from three o'clock, so -90 sweeps clockwise. In a 100 by 50 box
  // with radius 4 this arc goes from (100, 46) to (96, 50), and the next one from (4, 50) to (0,
  // 46).
  path.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
  path.lineTo(box.left() + r, box.bottom());
  path.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), -90, -90);
  path.closeSubpath();
  return path;
}

}  // namespace

WindowBody::WindowBody(QWidget* content, WindowBodyOptions options, QWidget* parent)
    : KitWidget(parent), content_(content), options_(options) {
  auto* layout = new QVBoxLayout(this);
  // Keeps the content off the outline, which a child widget would otherwise cover.
  const int inset = options_.border ? 1 : 0;
  layout->setContentsMargins(inset, inset, inset, inset);
  layout->setSpacing(0);
  if (content_) layout->addWidget(content_);
}

void WindowBody::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  const QPainterPath shape = bodyShape(box, options_.roundedBottom);
  painter.fillPath(shape, color(options_.backgroundColor.value_or(kBackground)));
  painter.fillRect(QRectF(box.left(), box.top(), box.width(), 1),
                   color(KitColor(KitColorRole::bevelShadow).withOpacity(kTopShadowCover)));
  if (options_.border) {
    painter.setPen(QPen(color(kBorder), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the one-pixel pen inside the edge pixels: a line at 0.5 covers
    // 0 to 1. Drawn last, it lies over the shadow row.
    painter.drawPath(bodyShape(box.adjusted(0.5, 0.5, -0.5, -0.5), options_.roundedBottom));
  }
}

}  // namespace kw
