#pragma once

#include <memory>
#include <vector>

namespace kw {

// One level of a side of the order book, as the depth chart draws it.
struct DepthPoint {
  double price = 0;
  double quantity = 0;            // the level's own quantity
  double cumulativeQuantity = 0;  // this level's and every better level's
  bool operator==(const DepthPoint&) const = default;
};

// A side's levels from the best price outward. Shared and never changed: a
// new book comes as a new list, which is what makes the chart repaint.
using DepthPointList = std::shared_ptr<const std::vector<DepthPoint>>;

}  // namespace kw
