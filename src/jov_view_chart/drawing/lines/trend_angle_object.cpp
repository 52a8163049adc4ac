/*
 * Draws a line together with its angle to the horizontal. paint adds two dotted guides from the
 * start, one level and one along the line, then a dotted arc between them and the angle as text.
 * angleOf supplies the angle for all of these, and apart suppresses arc and text when the ends
 * nearly coincide.
 */
#include "jov_view_chart/drawing/lines/trend_angle_object.h"

#include "jov_view_chart/drawing/drawing_painting.h"
#include "jov_view_chart/renderer/chart_text_painter.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace kw {

namespace {

bool apart(QPointF s, QPointF e) { return std::fabs(e.x() - s.x()) > 0.1 || std::fabs(e.y() - s.y()) > 0.1; }
// Screen y grows downwards, so it is negated to make rising lines positive: from (0, 0) to (10,
// -10) the result is 45 degrees, in radians.
double angleOf(QPointF s, QPointF e) { return std::atan2(-(e.y() - s.y()), e.x() - s.x()); }

}  // namespace

QString TrendAngleObject::angleText(QPointF s, QPointF e) {
  if (!apart(s, e)) return {};
  return QString::number(180 * angleOf(s, e) / std::numbers::pi, 'f', 1) + u'°';
}

void TrendAngleObject::paint(QPainter& canvas, const ToScreen& toScreen) {
  const std::optional<QPointF> from = this->canvas(start(), toScreen);
  const std::optional<QPointF> to = this->canvas(end(), toScreen);
  if (!from || !to) return;
  const QPointF s = *from;
  const QPointF e = *to;
  DrawingPainting::styledLine(canvas, s, e, DrawingPainting::pen(color, strokeWidth()), lineStyle);

  const QColor guide = DrawingPainting::faded(color, 0.7);
  const QPen guidePen = DrawingPainting::pen(guide, 1);
  const double a = angleOf(s, e);
  DrawingPainting::dashedLine(canvas, s, s + QPointF(kGuideLength, 0), guidePen, 1, 3);
  DrawingPainting::dashedLine(canvas, s, s + QPointF(kGuideLength * std::cos(a), -kGuideLength * std::sin(a)), guidePen,
                              1, 3);
  if (apart(s, e)) {
    if (std::fabs(a) >= 0.001) {
      // Short arcs from the horizontal towards the line; canvas angles run clockwise.
      const QRectF circle(s.x() - kGuideLength, s.y() - kGuideLength, 2 * kGuideLength, 2 * kGuideLength);
      canvas.setPen(guidePen);
      const double target = -a;
      const double direction = target > 0 ? 1 : -1;
      // Dashes of 0.02 rad start every 0.12 rad, the last one cut so as not to pass the line. At
      // 45 degrees (0.785 rad) seven are drawn, at 0 to 0.72.
      for (double at = 0; std::fabs(at) < std::fabs(target); at += direction * 0.12) {
        const double sweep = std::min(0.02, std::fabs(target - at));
        // QPainter counts sixteenths of a degree, counter-clockwise.
        canvas.drawArc(circle, int(std::lround(-at * 180 / std::numbers::pi * 16)),
                       int(std::lround(-direction * sweep * 180 / std::numbers::pi * 16)));
      }
    }
    const ChartTextPainter text;
    const ChartTextLayout label = text.layout(angleText(s, e), 12, color);
    // Half the angle puts the label's point on the bisector between the two guides, 55 px from the
    // start.
    ChartTextPainter::paint(canvas, label, s + QPointF(55 * std::cos(a / 2), -55 * std::sin(a / 2)));
  }
  finishPaint(canvas, toScreen);
}

}  // namespace kw
