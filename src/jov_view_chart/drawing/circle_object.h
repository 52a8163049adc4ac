#pragma once

#include "jov_view_chart/drawing/point_drawing.h"

namespace kw {

// An ellipse inscribed in the rectangle two opposite corners span; the
// other two corners are handles too (2: start index and end price, 3: end
// index and start price).
class CircleObject final : public TwoPointDrawing {
 public:
  CircleObject(MapperPtr mapper, ChartDataPoint at) : TwoPointDrawing(std::move(mapper), at) {}

  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;
  void updateHandle(int handle, double index, double price) override;
  // Anywhere inside the bounding rectangle, in data space.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  void paintSelection(QPainter& canvas, const ToScreen& toScreen) override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override { return copyAs<CircleObject>(end, start); }
};

}  // namespace kw
