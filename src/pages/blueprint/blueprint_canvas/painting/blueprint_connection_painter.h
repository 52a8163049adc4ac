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
  // Both passes, the still one first.
  void paint(QPainter& painter, const BlueprintCanvasFrame& frame, QPointF dragOffset, const QSet<QString>& dragIds,
             double elapsedSeconds);
  // The static wires, from a kept layer while nothing of theirs moves.
  void paintStill(QPainter& painter, const BlueprintCanvasFrame& frame, QPointF dragOffset,
                  const QSet<QString>& dragIds);
  // Over them: the preview, the wires of dragged nodes and the flowing ones.
  void paintMoving(QPainter& painter, const BlueprintCanvasFrame& frame, QPointF dragOffset,
                   const QSet<QString>& dragIds, double elapsedSeconds);
  // Whether the still pass draws the same at this drag offset as with none:
  // no static wire (nor the preview) touches a dragged node.
  static bool stillLinesStand(const BlueprintCanvasFrame& frame, QPointF dragOffset, const QSet<QString>& dragIds);

 private:
  void drawLine(QPainter& painter, const CanvasConnectionLine& line, const QString& key, const CanvasLinePen& pen,
                bool dashed, double phase, QPointF dragOffset, const QSet<QString>& dragIds);

  struct Cache;
  std::unique_ptr<Cache> cache_;
};

}  // namespace kw
