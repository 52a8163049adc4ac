#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

namespace kw {

// A filled triangle placed by three clicks.
class TriangleObject final : public ThreePointDrawing {
 public:
  TriangleObject(MapperPtr mapper, ChartDataPoint at) : ThreePointDrawing(std::move(mapper), at) {}

  // The third point first, then the first, then the second.
  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;
  // Inside the triangle; needs the mapper and the third point.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override { return copyAs<TriangleObject>(end, start); }
};

}  // namespace kw
