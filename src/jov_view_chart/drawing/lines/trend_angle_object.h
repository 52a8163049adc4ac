#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

namespace kw {

// A segment that shows its angle against the horizontal: guides, an arc
// and the angle in degrees.
class TrendAngleObject final : public TwoPointDrawing {
 public:
  static constexpr double kGuideLength = 50;

  TrendAngleObject(MapperPtr mapper, ChartDataPoint at) : TwoPointDrawing(std::move(mapper), at) {}

  // The label's text for canvas points s and e: "45.0°"; empty when they
  // lie within 0.1 px of each other.
  static QString angleText(QPointF s, QPointF e);

  bool hitTest(double index, double price) const override { return nearSegment(start(), end(), index, price); }
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override { return copyAs<TrendAngleObject>(end, start); }
};

}  // namespace kw
