/*
 * Folds a candle's bar styles into one: the controller starts from the empty style and merges each
 * later point in turn.
 */
#include "jov_view_chart/core/visuals/jov_visual_bar_style.h"

namespace kw {

JovVisualBarStyle JovVisualBarStyle::merge(const JovVisualBarStyle& other) const {
  // A `single` style with only bodyColor set, laid over a non-single one, still drops every
  // earlier colour.
  if (colorMode != JovVisualBarColorMode::single || other.colorMode != JovVisualBarColorMode::single) return other;
  const auto over = [](const std::optional<quint32>& later, const std::optional<quint32>& earlier) {
    // Tests presence, not value: a later colour of 0 still wins.
    return later ? later : earlier;
  };
  return JovVisualBarStyle{
      .bodyColor = over(other.bodyColor, bodyColor),
      .wickColor = over(other.wickColor, wickColor),
      .borderColor = over(other.borderColor, borderColor),
      .upColor = over(other.upColor, upColor),
      .downColor = over(other.downColor, downColor),
      .colorMode = JovVisualBarColorMode::single,
  };
}

}  // namespace kw
