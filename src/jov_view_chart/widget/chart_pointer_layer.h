#pragma once

#include <QPointF>
#include <Qt>

namespace kw {

// A layer that sees the chart's pointer before the interaction handler:
// the trade-line layer takes presses on its lines and labels this way. A
// layer that returns true keeps the event from the handler.
class ChartPointerLayer {
 public:
  virtual ~ChartPointerLayer() = default;
  virtual bool pointerPress(QPointF at, Qt::MouseButton button) = 0;
  virtual bool pointerMove(QPointF at, Qt::MouseButtons buttons) = 0;
  virtual bool pointerRelease(QPointF at) = 0;
  virtual void pointerLeave() {}
  // After every layout of the chart: a new mapper, size or set of options.
  virtual void chartLaidOut() {}
  // The chart is being destroyed: the layer must not reach it any more.
  virtual void chartGone() {}
};

}  // namespace kw
