#pragma once

#include "jov_view_chart/drawing/shapes/point_drawing.h"

#include <array>

namespace kw {

// A drawing in the box two opposite corners span (the circle and the
// rectangle). Its four corners are handles: 0 the start, 1 the end,
// 2 (start index, end price), 3 (end index, start price).
class BoxDrawing : public TwoPointDrawing {
 public:
  std::array<ChartDataPoint, 4> corners() const;
  // Whether (index, price) lies in the box a and b span, bounds included.
  static bool contains(ChartDataPoint a, ChartDataPoint b, double index, double price);

  // The first corner within 3 candles and the price tolerance.
  std::optional<int> hitTestHandles(double index, double price, double indexTolerance, double priceTolerance,
                                    double ratio) const override;
  void updateHandle(int handle, double index, double price) override;
  // Anywhere inside the box, bounds included, in data space.
  bool hitTest(double index, double price) const override;
  // The four corners in handle order.
  void paintSelection(QPainter& canvas, const ToScreen& toScreen) override;

 protected:
  BoxDrawing(MapperPtr mapper, ChartDataPoint at) : TwoPointDrawing(std::move(mapper), at) {}
};

}  // namespace kw
