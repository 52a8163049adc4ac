#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

namespace kw {

// A ray from the start through the end, prolonged to the chart's edge.
class RayLineObject final : public TwoPointDrawing {
 public:
  RayLineObject(MapperPtr mapper, ChartDataPoint at) : TwoPointDrawing(std::move(mapper), at) {}

  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override { return copyAs<RayLineObject>(end, start); }
};

// The line through both points, both ways to the chart's edges.
class ExtendedLineObject final : public TwoPointDrawing {
 public:
  ExtendedLineObject(MapperPtr mapper, ChartDataPoint at) : TwoPointDrawing(std::move(mapper), at) {}

  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override {
    return copyAs<ExtendedLineObject>(end, start);
  }
};

}  // namespace kw
