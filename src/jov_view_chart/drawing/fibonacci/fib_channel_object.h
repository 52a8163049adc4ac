#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

namespace kw {

// Eleven lines parallel to the base line (start to end), offset towards
// the third anchor by the Fibonacci ratios, with bands between them.
class FibChannelObject final : public ThreePointDrawing {
 public:
  FibChannelObject(MapperPtr mapper, ChartDataPoint at) : ThreePointDrawing(std::move(mapper), at) {}

  // The second click shows the third anchor at once, on the end.
  void nextStep() override;
  // Level r's line in data space: from start + (third - start)·r, as long
  // as the base line; the base line alone without a third anchor.
  std::pair<ChartDataPoint, ChartDataPoint> levelLine(double ratio) const;

  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;
  // Within 8 px of a level line.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  std::vector<DrawingToolbarActionId> toolbarActions() const override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override { return copyAs<FibChannelObject>(end, start); }
};

}  // namespace kw
