#pragma once

#include "jov_view_chart/core/visuals/jov_visual_enums.h"

#include <QHashFunctions>

#include <optional>

namespace kw {

// The area a scene node is drawn in. Two targets are equal when their kind
// and index are (both indices absent counts as equal).
struct JovVisualPaneTarget {
  JovVisualPaneKind kind = JovVisualPaneKind::main;
  // The indicator sub-pane (0 is the first below the main pane); meaningful
  // only for `indicator`.
  std::optional<int> index{};

  static const JovVisualPaneTarget& chart() {
    static const JovVisualPaneTarget target{JovVisualPaneKind::chart, std::nullopt};
    return target;
  }
  // The default target.
  static const JovVisualPaneTarget& main() {
    static const JovVisualPaneTarget target{JovVisualPaneKind::main, std::nullopt};
    return target;
  }
  static const JovVisualPaneTarget& volume() {
    static const JovVisualPaneTarget target{JovVisualPaneKind::volume, std::nullopt};
    return target;
  }
  static JovVisualPaneTarget indicator(std::optional<int> index) { return {JovVisualPaneKind::indicator, index}; }

  bool operator==(const JovVisualPaneTarget&) const = default;
};

inline size_t qHash(const JovVisualPaneTarget& target, size_t seed = 0) noexcept {
  // An absent index hashes apart from every present one.
  return qHashMulti(seed, static_cast<int>(target.kind), target.index.has_value(), target.index.value_or(0));
}

}  // namespace kw
