#include "kit/style/kit_color.h"

#include <algorithm>

namespace kw {

KitColor KitColor::fixed(const QColor& color) {
  KitColor c(KitColorRole::accent);
  c.fixed_ = color.rgba();
  return c;
}

KitColor KitColor::withOpacity(double opacity) const {
  KitColor c = *this;
  c.opacity_ = std::clamp(opacity_ * opacity, 0.0, 1.0);
  return c;
}

QColor KitColor::resolve(const KitPalette& palette) const {
  QColor color = fixed_ ? QColor::fromRgba(*fixed_) : palette[role_];
  if (opacity_ < 1) color.setAlphaF(static_cast<float>(color.alphaF() * opacity_));
  return color;
}

QLinearGradient KitGradient::brush(const QRectF& box) const {
  QLinearGradient gradient(box.topLeft(), box.bottomLeft());
  gradient.setColorAt(0, top.resolve());
  gradient.setColorAt(1, bottom.resolve());
  return gradient;
}

}  // namespace kw
