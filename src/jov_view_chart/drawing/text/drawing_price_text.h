#pragma once

#include <QString>

namespace kw {

// Prices a drawing writes (Fibonacci levels, a measure's change). They come
// from pointer positions, so their binary digits run on; they are written to
// a thousandth of the visible price span, never fewer than the style's
// decimals, by MathUtils::formatPrice, so a micro price keeps its digits
// where a fixed two decimals would read "0.00".
class DrawingPriceText {
 public:
  static constexpr int kMaxDecimals = 10;

  // Without a usable span (0, not finite): formatPrice of the value as is.
  static QString format(double value, int precision, double visibleSpan);
};

}  // namespace kw
