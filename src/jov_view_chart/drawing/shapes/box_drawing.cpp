#include "jov_view_chart/drawing/shapes/box_drawing.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <algorithm>

namespace kw {

std::array<ChartDataPoint, 4> BoxDrawing::corners() const {
  const ChartDataPoint s = start();
  const ChartDataPoint e = end();
  return {s, e, ChartDataPoint{s.index, e.price}, ChartDataPoint{e.index, s.price}};
}

std::optional<int> BoxDrawing::hitTestHandles(double index, double price, double, double priceTolerance, double) const {
  const auto all = corners();
  for (int i = 0; i < 4; ++i) {
    if (DrawingGeometry::nearAnchor(index, price, all[size_t(i)], priceTolerance)) return i;
  }
  return std::nullopt;
}

void BoxDrawing::updateHandle(int handle, double index, double price) {
  ChartDataPoint s = start();
  ChartDataPoint e = end();
  switch (handle) {
    case 0:
      s = {index, price};
      break;
    case 1:
      e = {index, price};
      break;
    case 2:
      s.index = index;
      e.price = price;
      break;
    case 3:
      e.index = index;
      s.price = price;
      break;
    default:
      return;
  }
  setAnchor(0, s);
  setAnchor(1, e);
}

bool BoxDrawing::hitTest(double index, double price) const { return contains(start(), end(), index, price); }

bool BoxDrawing::contains(ChartDataPoint s, ChartDataPoint e, double index, double price) {
  return std::min(s.index, e.index) <= index && index <= std::max(s.index, e.index) &&
         std::min(s.price, e.price) <= price && price <= std::max(s.price, e.price);
}

void BoxDrawing::paintSelection(QPainter& canvas, const ToScreen& toScreen) {
  std::vector<QPointF> at;
  for (const ChartDataPoint& corner : corners()) {
    const std::optional<QPointF> point = this->canvas(corner, toScreen);
    if (!point) return;
    at.push_back(*point);
  }
  DrawingPainting::handles(canvas, at, color);
}

}  // namespace kw
