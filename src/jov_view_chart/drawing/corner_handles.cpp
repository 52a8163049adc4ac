/*
 * Turns the box two anchors span into four draggable corners, holding no state. corners() fixes
 * the numbering that hit() returns and drag() takes, so these must change together.
 */
#include "jov_view_chart/drawing/corner_handles.h"

#include "jov_view_chart/core/drawing_geometry.h"

#include <algorithm>

namespace kw {

std::array<ChartDataPoint, 4> CornerHandles::corners(ChartDataPoint start, ChartDataPoint end) {
  return {start, end, ChartDataPoint{start.index, end.price}, ChartDataPoint{end.index, start.price}};
}

std::optional<int> CornerHandles::hit(ChartDataPoint start, ChartDataPoint end, double index, double price,
                                      double priceTolerance) {
  const auto all = corners(start, end);
  for (int i = 0; i < 4; ++i) {
    if (DrawingGeometry::nearAnchor(index, price, all[size_t(i)], priceTolerance)) return i;
  }
  return std::nullopt;
}

void CornerHandles::drag(ChartDataPoint& start, ChartDataPoint& end, int handle, double index, double price) {
  switch (handle) {
    case 0:
      start = {index, price};
      break;
    case 1:
      end = {index, price};
      break;
    // A mixed corner takes one coordinate from each anchor, so dragging it changes both: with
    // start (10, 5) and end (20, 9), handle 2 dragged to (12, 11) gives start (12, 5) and end (20,
    // 11).
    case 2:
      start.index = index;
      end.price = price;
      break;
    case 3:
      end.index = index;
      start.price = price;
      break;
    default:
      break;
  }
}

// min and max make the result independent of the direction the box was drawn in.
bool CornerHandles::inside(ChartDataPoint start, ChartDataPoint end, double index, double price) {
  return std::min(start.index, end.index) <= index && index <= std::max(start.index, end.index) &&
         std::min(start.price, end.price) <= price && price <= std::max(start.price, end.price);
}

}  // namespace kw
