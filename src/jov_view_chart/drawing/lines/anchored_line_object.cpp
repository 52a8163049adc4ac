/*
 * Hit-tests and paints every anchored line through its buildSegments(), called in both places with
 * the chart rectangle and the mapped anchor, so the pointer is tested against the lines that are
 * drawn.
 */
#include "jov_view_chart/drawing/lines/anchored_line_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"

#include <QPainter>

namespace kw {

bool AnchoredLineObject::hitTest(double index, double price) const {
  if (!mapper() || mapper()->chartRect().isEmpty()) return false;
  // The pointer is mapped to the canvas as well, because the hit distance is in pixels, while
  // index and price have different units.
  const std::optional<QPointF> pointer = mapped({index, price});
  const std::optional<QPointF> anchor = mapped(start());
  if (!pointer || !anchor) return false;
  for (const AnchoredLineSegment& segment : buildSegments(mapper()->chartRect(), *anchor)) {
    if (DrawingGeometry::distanceToSegment(*pointer, segment.start, segment.end) <= DrawingGeometry::kHitDistance) {
      return true;
    }
  }
  return false;
}

void AnchoredLineObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  if (!mapper() || mapper()->chartRect().isEmpty()) return;
  const std::optional<QPointF> anchor = mapped(start());
  if (!anchor) return;
  const QPen pen = DrawingPainting::pen(color, strokeWidth());
  for (const AnchoredLineSegment& segment : buildSegments(mapper()->chartRect(), *anchor)) {
    // Each segment is styled on its own, so dashes start afresh at its start point.
    DrawingPainting::styledLine(canvas, segment.start, segment.end, pen, lineStyle);
  }
  finishPaint(canvas, toScreen);
}

}  // namespace kw
