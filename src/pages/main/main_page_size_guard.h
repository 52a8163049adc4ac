#pragma once

#include <QSizeF>

#include <optional>

namespace kw {

// Guards the main page against the tiny sizes a window passes through while
// it is minimised or restored: the content keeps its last normal (stable)
// size and is only clipped, instead of being laid out again at the tiny size.
class MainPageSizeGuard {
 public:
  // Below this in either dimension a sharp shrink counts as a transient...
  static constexpr double kSmallWidth = 480;
  static constexpr double kSmallHeight = 220;
  // ...when it fell below this share of the stable width or height.
  static constexpr double kShrinkShare = 0.45;

  // The constraints' size: infinite, NaN, negative values and -0 become 0.
  static QSizeF resolveRawContentSize(QSizeF constraints);
  bool isTransientMinimizeSize(QSizeF size) const;
  // The size to lay out at; a non-transient size with both sides above 0
  // becomes the new stable size.
  QSizeF resolveEffectiveContentSize(QSizeF size);

  const std::optional<QSizeF>& stableSize() const { return stable_; }

 private:
  std::optional<QSizeF> stable_;
};

}  // namespace kw
