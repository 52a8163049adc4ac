#pragma once

#include <QPointF>

#include <functional>

class QPainter;

namespace kw {

// One analysis drawing placed on a chart, anchored in data space (candle
// index and price). The drawing layer defines the kinds; the frame painter
// calls these two in list order.
class DrawingObject {
 public:
  // The painter's conversion of a data point (candle index, price) to a
  // canvas point for the current frame.
  using ToScreen = std::function<QPointF(double index, double price)>;

  virtual ~DrawingObject() = default;

  // Draws the drawing; a selected or hovered one ends with its handles.
  virtual void paint(QPainter& canvas, const ToScreen& toScreen) = 0;
  // Draws the handles of the anchors.
  virtual void paintSelection(QPainter& canvas, const ToScreen& toScreen) = 0;

  // Set by the drawing controller on the one selected drawing, whose
  // handles the painter draws after the drawing.
  bool isSelected = false;

 protected:
  DrawingObject() = default;
};

}  // namespace kw
