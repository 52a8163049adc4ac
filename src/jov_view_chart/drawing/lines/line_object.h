#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

namespace kw {

// What a body drag of a two-point line changes.
enum class MoveMode { none, moveStart, moveEnd, moveAll };
QString enumName(MoveMode value);

// A trend line segment between two points.
class LineObject final : public TwoPointDrawing {
 public:
  LineObject(MapperPtr mapper, ChartDataPoint at) : TwoPointDrawing(std::move(mapper), at) {}

  // Within 8 px of the segment (of the point, when both ends coincide).
  bool hitTest(double index, double price) const override;
  // A grab near one end drags that end only; elsewhere, or near both ends
  // of a short line, the whole line moves.
  void startMoving(double index, double price) override;
  void updateMoving(double index, double price) override;
  void finishMoving() override;
  MoveMode moveMode() const { return moveMode_; }

  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  void paintSelection(QPainter& canvas, const ToScreen& toScreen) override;
  Ptr copyWith(ChartDataPoint end, ChartDataPoint start) const override { return copyAs<LineObject>(end, start); }

 private:
  bool nearPoint(ChartDataPoint anchor, double index, double price) const;

  MoveMode moveMode_ = MoveMode::none;
};

}  // namespace kw
