#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

namespace kw {

// A base line (start to end), a parallel line from the third anchor T to
// the fourth corner F = T + (end - start), the area between them and a
// dashed middle line. Six handles keep the two lines parallel: 0 start,
// 1 end, 2 third, 3 F, 4 the base line's middle, 5 the parallel's middle.
class ParallelChannelObject final : public ThreePointDrawing {
 public:
  ParallelChannelObject(MapperPtr mapper, ChartDataPoint at) : ThreePointDrawing(std::move(mapper), at) {}

  // At step 2 the parallel line is placed by price alone: it starts at the
  // start's index and passes the pointer's price at the end's index.
  void update(double index, double price) override;
  // The second click shows the third anchor at once, on the start.
  void nextStep() override;
  std::optional<ChartDataPoint> fourth() const;

  void updateHandle(int handle, double index, double price) override;
  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;
  // Within 8 px of the base, the parallel or the middle line.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  void paintSelection(QPainter& canvas, const ToScreen& toScreen) override;
  std::vector<DrawingToolbarActionId> toolbarActions() const override { return actionsWithoutDashed(); }
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override {
    return copyAs<ParallelChannelObject>(end, start);
  }
};

}  // namespace kw
