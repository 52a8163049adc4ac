#pragma once

#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"

#include <QPointF>
#include <QSet>

class QPainter;

namespace kw {

// Draws the frame's node cards in canvas units (the painter carries the
// world transform). Cards are kept as pictures by their look, so a repaint
// that only moves the view or a drag redraws no card anew but the dragged.
class BlueprintNodeCardPainter {
 public:
  BlueprintNodeCardPainter();
  ~BlueprintNodeCardPainter();
  // Cards in `dragIds` are drawn moved by `dragOffset`.
  void paint(QPainter& painter, const BlueprintCanvasFrame& frame, QPointF dragOffset, const QSet<QString>& dragIds);

 private:
  struct Cache;
  std::unique_ptr<Cache> cache_;
};

}  // namespace kw
