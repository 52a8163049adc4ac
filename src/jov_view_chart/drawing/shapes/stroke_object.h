#pragma once

#include "jov_view_chart/core/drawing/drawing_object.h"

#include <QPen>

#include <optional>
#include <vector>

namespace kw {

// A free-hand stroke drawn by pressing and dragging: the pointer's data
// points in drawing order. Neither kind has draggable handles, and the
// handle-and-body search skips them; a tap selects one through hitTest.
class StrokeObject : public DrawingObject {
 public:
  const std::vector<ChartDataPoint>& points() const { return points_; }
  // Drops a point within half a candle and 1 px of height of the last one
  // (with a mapper; without one only an equal price counts as near).
  void addPoint(double index, double price);

  double startIndex() const override { return points_.empty() ? 0 : points_.front().index; }
  double startPrice() const override { return points_.empty() ? 0 : points_.front().price; }
  void update(double index, double price) override { addPoint(index, price); }
  bool isHitSearchable() const override { return false; }
  // Within the kind's reach of a segment.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  // Marks at the first and last points.
  void paintSelection(QPainter& canvas, const ToScreen& toScreen) override;
  void startMoving(double index, double price) override;
  void updateMoving(double index, double price) override;
  void finishMoving() override;

 protected:
  StrokeObject(MapperPtr mapper, ChartDataPoint at) : DrawingObject(std::move(mapper)), points_{at} {}

  virtual double reach() const = 0;
  virtual QPen strokePen() const = 0;
  // A copy at the first point, then every point.
  template <class T>
  Ptr copyStroke() const {
    auto copy = std::make_shared<T>(mapper(), points_.empty() ? ChartDataPoint{} : points_.front());
    copy->points_ = points_;
    return copy;
  }

 private:
  std::vector<ChartDataPoint> points_;
  std::optional<ChartDataPoint> dragOrigin_;
  std::vector<ChartDataPoint> dragPoints_;
};

class BrushObject final : public StrokeObject {
 public:
  BrushObject(MapperPtr mapper, ChartDataPoint at) : StrokeObject(std::move(mapper), at) {}
  std::vector<DrawingToolbarActionId> toolbarActions() const override { return actionsWithoutDashed(); }
  Ptr copyWith(ChartDataPoint, ChartDataPoint) const override { return copyStroke<BrushObject>(); }

 protected:
  double reach() const override { return 8; }
  QPen strokePen() const override;
};

// A wide translucent marker stroke: always 8 px, whatever its width says.
class HighlighterObject final : public StrokeObject {
 public:
  static constexpr double kWidth = 8;

  HighlighterObject(MapperPtr mapper, ChartDataPoint at) : StrokeObject(std::move(mapper), at) {}
  std::vector<DrawingToolbarActionId> toolbarActions() const override;
  Ptr copyWith(ChartDataPoint, ChartDataPoint) const override { return copyStroke<HighlighterObject>(); }

 protected:
  double reach() const override { return 12; }
  QPen strokePen() const override;
};

}  // namespace kw
