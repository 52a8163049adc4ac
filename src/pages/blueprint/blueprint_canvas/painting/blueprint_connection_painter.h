#pragma once

#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"

#include <QColor>
#include <QPointF>
#include <QSet>

class QPainter;

namespace kw {

// The stroke of one wire: error wires blink with the pulse, selected ones
// stand out, the rest recede while something is selected.
struct CanvasLinePen {
  QColor color;
  double width = 0;
};
CanvasLinePen resolveConnectionLinePen(const CanvasConnectionLine& line, bool compileErrorPulseOn);

// Draws the frame's wires in canvas units: the static ones and the preview
// from curves built once per frame, the ones touching dragged nodes anew,
// and the flowing ones at the dash phase.
class BlueprintConnectionPainter {
 public:
  BlueprintConnectionPainter();
  ~BlueprintConnectionPainter();
  void paint(QPainter& painter, const BlueprintCanvasFrame& frame, QPointF dragOffset, const QSet<QString>& dragIds,
             double elapsedSeconds);

 private:
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

}  // namespace kw
