#pragma once

#include "kit/style/kit_palette.h"

#include <QColor>
#include <QLinearGradient>
#include <QPointF>
#include <QRectF>

#include <optional>

namespace kw {

// A colour as options and styles hold it: an entry of the kit's palette,
// read when painted, or a colour the owner fixed (data such as a user's line
// colour, never the kit's own look). An opacity factor scales either.
class KitColor {
 public:
  constexpr KitColor(KitColorRole role) : role_(role) {}  // NOLINT: a role is a colour
  static KitColor fixed(const QColor& color);

  // The same colour at opacity times its own alpha.
  KitColor withOpacity(double opacity) const;

  QColor resolve() const { return resolve(kitPalette().current()); }
  QColor resolve(const KitPalette& palette) const;

  bool isFixed() const { return fixed_.has_value(); }
  bool operator==(const KitColor&) const = default;

 private:
  KitColorRole role_;
  std::optional<QRgb> fixed_;
  double opacity_ = 1;
};

// A linear gradient from the top edge to the bottom edge of a box.
struct KitGradient {
  KitColor top;
  KitColor bottom;

  QLinearGradient brush(const QRectF& box) const;
  bool operator==(const KitGradient&) const = default;
};

// A hard shadow (no blur) under a box: its shape moved by offset and grown
// by spread on every side.
struct KitBoxShadow {
  KitColor color;
  QPointF offset{};
  double spread = 0;

  bool operator==(const KitBoxShadow&) const = default;
};

}  // namespace kw
