#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

#include <vector>

namespace kw {

// Horizontal levels at the Fibonacci ratios of the move from the start to
// the end: ratio 0 at the end's price, 1 at the start's, beyond 1 past it.
class FibRetracementObject final : public TwoPointDrawing {
 public:
  FibRetracementObject(MapperPtr mapper, ChartDataPoint at) : TwoPointDrawing(std::move(mapper), at) {}

  // In ratio order.
  std::vector<double> levelPrices() const;

  // Within 8 px of the trend segment; the levels are not hit.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  // The rings take the drawing's width.
  void paintSelection(QPainter& canvas, const ToScreen& toScreen) override;
  std::vector<DrawingToolbarActionId> toolbarActions() const override { return actionsWithoutDashed(); }
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override {
    return copyAs<FibRetracementObject>(end, start);
  }
};

// Levels projected from the third anchor by the move from the start to
// the end: ratio 0 at the third's price, 1 the whole move away.
class TrendBasedFibExtensionObject final : public ThreePointDrawing {
 public:
  TrendBasedFibExtensionObject(MapperPtr mapper, ChartDataPoint at) : ThreePointDrawing(std::move(mapper), at) {}

  // Empty until the third anchor exists.
  std::vector<double> levelPrices() const;

  // The third anchor first; of start and end the nearer.
  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;
  // Within 8 px of start-end or end-third.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  std::vector<DrawingToolbarActionId> toolbarActions() const override { return actionsWithoutDashed(); }
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override {
    return copyAs<TrendBasedFibExtensionObject>(end, start);
  }
};

}  // namespace kw
