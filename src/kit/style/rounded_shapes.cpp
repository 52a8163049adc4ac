#include "kit/style/rounded_shapes.h"

#include <QtGlobal>

namespace kw {

QPainterPath topRoundedShape(const QRectF& box, double radius) {
  QPainterPath path;
  const double r = qMin(radius, qMin(box.width(), box.height()) / 2);
  if (r <= 0) {
    path.addRect(box);
    return path;
  }
  path.moveTo(box.left(), box.bottom());
  path.lineTo(box.left(), box.top() + r);
  path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
  path.lineTo(box.right() - r, box.top());
  path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
  path.lineTo(box.right(), box.bottom());
  path.closeSubpath();
  return path;
}

}  // namespace kw
