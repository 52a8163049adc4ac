#pragma once

namespace kw {

// The top and bottom value of a pane's range. Where no range exists the
// answer is an empty optional, never (0, 0).
struct JovPriceBounds {
  double max = 0.0;
  double min = 0.0;

  bool operator==(const JovPriceBounds&) const = default;
};

}  // namespace kw
