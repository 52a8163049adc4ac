#pragma once

#include "kit/style/kit_color.h"

#include <optional>

namespace kw {

// The look of a text: palette colour, size in logical pixels, weight
// (100 ... 900, 400 regular) and an optional line height as a factor of the
// size (the font's own line height when absent).
struct TextStyle {
  KitColor color = KitColorRole::bodyText;
  double size = 12;
  int weight = 400;
  std::optional<double> lineHeight{};

  bool operator==(const TextStyle&) const = default;
};

}  // namespace kw
