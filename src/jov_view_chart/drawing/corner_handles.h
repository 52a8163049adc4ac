#pragma once

#include "jov_view_chart/core/chart_coordinate_mapper.h"

#include <array>
#include <optional>

namespace kw {

// The four corners of the box two anchors span, in handle order: 0 the
// start, 1 the end, 2 (start index, end price), 3 (end index, start price).
// The circle and the rectangle share them.
class CornerHandles {
 public:
  static std::array<ChartDataPoint, 4> corners(ChartDataPoint start, ChartDataPoint end);
  // The first corner within 3 candles and the price tolerance.
  static std::optional<int> hit(ChartDataPoint start, ChartDataPoint end, double index, double price,
                                double priceTolerance);
  // Sets the coordinates handle `handle` stands for; others are ignored.
  static void drag(ChartDataPoint& start, ChartDataPoint& end, int handle, double index, double price);
  // Inside the box, bounds included.
  static bool inside(ChartDataPoint start, ChartDataPoint end, double index, double price);
};

}  // namespace kw
