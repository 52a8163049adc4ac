#pragma once

#include "jov_view_chart/core/visuals/jov_visual_enums.h"

#include <QtGlobal>

#include <optional>

namespace kw {

// Per-candle colours from a strategy (0xAARRGGBB). An absent colour leaves
// the candle renderer's own colour in place.
struct JovVisualBarStyle {
  std::optional<quint32> bodyColor{};
  std::optional<quint32> wickColor{};
  std::optional<quint32> borderColor{};
  std::optional<quint32> upColor{};
  std::optional<quint32> downColor{};
  JovVisualBarColorMode colorMode = JovVisualBarColorMode::single;

  // No colours, mode `single`: the seed of merging.
  static const JovVisualBarStyle& empty() {
    static const JovVisualBarStyle style;
    return style;
  }

  // `other` (the later style) laid over this one: the later style whole,
  // unless both are `single`; then colour by colour, the later's when it has
  // one.
  JovVisualBarStyle merge(const JovVisualBarStyle& other) const;

  bool operator==(const JovVisualBarStyle&) const = default;
};

}  // namespace kw
