/*
 * Places numbered vertical lines by candle index: prices play no part in where they stand or what
 * a pointer hits.
 */
#include "jov_view_chart/drawing/fibonacci/fib_time_zone_object.h"

#include "jov_view_chart/core/drawing/drawing_geometry.h"
#include "jov_view_chart/drawing/drawing_painting.h"
#include "jov_view_chart/renderer/chart_text_painter.h"

#include <QPainter>

#include <cmath>

namespace kw {

double FibTimeZoneObject::span() const { return std::fabs(end().index - start().index); }

// Here and in updateMoving() the base class gets the same price, 0, so a drag shows it no vertical
// change.
void FibTimeZoneObject::startMoving(double index, double) { TwoPointDrawing::startMoving(index, 0); }

void FibTimeZoneObject::updateMoving(double index, double) { TwoPointDrawing::updateMoving(index, 0); }

bool FibTimeZoneObject::hitTest(double index, double) const {
  if (span() == 0) return false;
  return std::fabs(index - start().index) < 1.5 || std::fabs(index - lineIndex(1)) < 1.5;
}

void FibTimeZoneObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  if (!mapper() || !DrawingGeometry::usable(start()) || !DrawingGeometry::usable(end())) return;
  const QRectF rect = mapper()->chartRect();
  const ChartTextPainter text;
  const QPen pen = DrawingPainting::pen(color, strokeWidth());
  for (int n : kSequence) {
    const double x = mapper()->indexToScreenX(lineIndex(n));
    // Written as a negated range test so that a NaN position is skipped too.
    if (!(x >= rect.left() && x <= rect.right())) continue;
    canvas.setPen(pen);
    canvas.drawLine(QPointF(x, 0), QPointF(x, mapper()->chartContentHeight()));
    ChartTextPainter::paint(canvas, text.layout(QString::number(n), 10, color), QPointF(x + 4, 10));
  }
  finishPaint(canvas, toScreen);
}

}  // namespace kw
