#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

namespace kw {

// A straight arrow from the tail (start) to the tip (end).
class ArrowMarkerObject final : public TwoPointDrawing {
 public:
  ArrowMarkerObject(MapperPtr mapper, ChartDataPoint at) : TwoPointDrawing(std::move(mapper), at) {}

  // The barbs' length for a shaft of `length` px: 18 % of it within [12, 24].
  static double headLength(double length);

  // The tail wins when both ends are near.
  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;
  // Within 8 px of the shaft; never when tail and tip share a pixel.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  std::vector<DrawingToolbarActionId> toolbarActions() const override { return actionsWithoutDashed(); }
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override {
    return copyAs<ArrowMarkerObject>(end, start);
  }
};

}  // namespace kw
