#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

#include <array>

namespace kw {

// Vertical lines at the start and at Fibonacci multiples of the distance
// to the end, always to the right of the start; it moves only sideways.
class FibTimeZoneObject final : public TwoPointDrawing {
 public:
  static constexpr std::array<int, 11> kSequence{0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89};

  FibTimeZoneObject(MapperPtr mapper, ChartDataPoint at) : TwoPointDrawing(std::move(mapper), at) {}

  double span() const;
  // Line n's candle index: start + n × span.
  double lineIndex(int n) const { return start().index + n * span(); }

  // Prices are ignored: only the indices move.
  void startMoving(double index, double price) override;
  void updateMoving(double index, double price) override;
  // Within 1.5 candles of the first two lines (strictly), never at span 0.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  std::vector<DrawingToolbarActionId> toolbarActions() const override { return actionsWithoutDashed(); }
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override {
    return copyAs<FibTimeZoneObject>(end, start);
  }
};

}  // namespace kw
