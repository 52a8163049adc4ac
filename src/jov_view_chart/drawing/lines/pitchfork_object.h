#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

#include <QRectF>

namespace kw {

// A median line from the pivot (start) through the middle M of the two
// outer points (end and third), and four tines parallel to it, each cut
// at the chart's edge, with two bands.
class PitchforkObject final : public ThreePointDrawing {
 public:
  // A ray that meets no edge ahead runs this many times its direction.
  static constexpr double kFallbackLength = 1000;

  PitchforkObject(MapperPtr mapper, ChartDataPoint at) : ThreePointDrawing(std::move(mapper), at) {}

  // The third point stays unset until the pointer next moves.
  void nextStep() override;
  // The ray from `origin` along `direction` cut at the right, top or
  // bottom edge (a leftward ray is left to the canvas clip); none for a
  // direction shorter than 1e-6 px.
  static std::optional<std::pair<QPointF, QPointF>> segmentInBounds(const QRectF& rect, QPointF origin,
                                                                    QPointF direction);

  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;
  // Within 8 px of a tine's infinite ray (1 % of the median's length behind
  // its origin still counts); needs the third point.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  std::vector<DrawingToolbarActionId> toolbarActions() const override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override { return copyAs<PitchforkObject>(end, start); }

 private:
  struct Frame {
    QPointF p0, p1, p2, m, d, w;
  };
  std::optional<Frame> frame() const;
};

}  // namespace kw
