#pragma once

#include "jov_view_chart/drawing/shapes/box_drawing.h"

namespace kw {

// An ellipse inscribed in the box of its two corners; hit anywhere in the box.
class CircleObject final : public BoxDrawing {
 public:
  CircleObject(MapperPtr mapper, ChartDataPoint at) : BoxDrawing(std::move(mapper), at) {}

  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override { return copyAs<CircleObject>(end, start); }
};

}  // namespace kw
