#pragma once

#include "jov_view_chart/drawing/shapes/box_drawing.h"

namespace kw {

// A filled, styled box; hit anywhere inside, borders included.
class RectangleObject final : public BoxDrawing {
 public:
  RectangleObject(MapperPtr mapper, ChartDataPoint at) : BoxDrawing(std::move(mapper), at) {}

  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override { return copyAs<RectangleObject>(end, start); }
};

}  // namespace kw
