#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

#include <QPainterPath>
#include <QRectF>

namespace kw {

enum class ArrowMarkDirection { up, down };
QString enumName(ArrowMarkDirection value);

// A filled solid arrow whose tip is pinned to one chart point: an up
// arrow's body lies below the tip, a down arrow's above it.
class ArrowMarkObject : public OnePointDrawing {
 public:
  struct Geometry {
    QPainterPath path;
    QRectF bounds;
  };
  // Around the tip's canvas point; the size grows with the stroke width
  // from 17 to 30 px.
  static Geometry buildGeometry(QPointF tip, double strokeWidth, ArrowMarkDirection direction);

  ArrowMarkDirection direction() const { return direction_; }

  // Inside the arrow or within 6 px of its bounds; needs the mapper.
  bool hitTest(double index, double price) const override;
  void paint(QPainter& canvas, const ToScreen& toScreen) override;
  std::vector<DrawingToolbarActionId> toolbarActions() const override { return actionsWithoutDashed(); }

 protected:
  ArrowMarkObject(ArrowMarkDirection direction, MapperPtr mapper, ChartDataPoint at)
      : OnePointDrawing(std::move(mapper), at), direction_(direction) {}

 private:
  ArrowMarkDirection direction_;
};

class ArrowMarkUpObject final : public ArrowMarkObject {
 public:
  ArrowMarkUpObject(MapperPtr mapper, ChartDataPoint at)
      : ArrowMarkObject(ArrowMarkDirection::up, std::move(mapper), at) {}
  Ptr copyWith(ChartDataPoint, ChartDataPoint start) const override {
    return std::make_shared<ArrowMarkUpObject>(mapper(), start);
  }
};

class ArrowMarkDownObject final : public ArrowMarkObject {
 public:
  ArrowMarkDownObject(MapperPtr mapper, ChartDataPoint at)
      : ArrowMarkObject(ArrowMarkDirection::down, std::move(mapper), at) {}
  Ptr copyWith(ChartDataPoint, ChartDataPoint start) const override {
    return std::make_shared<ArrowMarkDownObject>(mapper(), start);
  }
};

}  // namespace kw
