#pragma once

#include <QColor>

namespace kw {

// The colour share t (0 ... 1) of the way from a to b, alpha included: the
// in-between look of an animated state change.
inline QColor kitColorMix(const QColor& a, const QColor& b, double t) {
  const auto lerp = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
  return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                          lerp(a.alphaF(), b.alphaF()));
}

// The colour with its alpha replaced by `opacity` (0 ... 1).
inline QColor kitColorWithOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(opacity));
  return color;
}
// The same for an ARGB value; its own alpha is dropped.
inline QColor kitColorWithOpacity(QRgb argb, double opacity) {
  return kitColorWithOpacity(QColor::fromRgba(argb), opacity);
}
// The ARGB value's colour with its alpha replaced by `alpha` (0 ... 255).
inline QColor kitColorWithAlpha(QRgb argb, int alpha) {
  QColor color = QColor::fromRgba(argb);
  color.setAlpha(alpha);
  return color;
}

}  // namespace kw
