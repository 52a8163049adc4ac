#include "kit/widgets/icons/icon_fit.h"

#include <algorithm>

namespace kw {

QRectF fitIconRect(const QSizeF& picture, const QRectF& box, IconFit fit) {
  if (fit == IconFit::fill || picture.isEmpty()) return box;
  const double sx = box.width() / picture.width();
  const double sy = box.height() / picture.height();
  double scale = 1;
  switch (fit) {
    case IconFit::contain: scale = std::min(sx, sy); break;
    case IconFit::cover: scale = std::max(sx, sy); break;
    case IconFit::fitWidth: scale = sx; break;
    case IconFit::fitHeight: scale = sy; break;
    case IconFit::none: scale = 1; break;
    case IconFit::scaleDown: scale = std::min({sx, sy, 1.0}); break;
    case IconFit::fill: break;
  }
  const QSizeF size = picture * scale;
  return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

}  // namespace kw
