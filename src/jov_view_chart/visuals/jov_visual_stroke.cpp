#include "jov_view_chart/visuals/jov_visual_stroke.h"

#include "jov_view_chart/visuals/jov_visual_clip.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

}  // namespace

QRectF JovVisualStroke::cutArea(const QRectF& visible, double width) {
  const double grow = std::max(width, 1.0) + 2.0;
  return visible.adjusted(-grow, -grow, grow, grow);
}

std::vector<QLineF> JovVisualStroke::pieces(QPointF from, QPointF to, JovVisualStrokeStyle style, const QRectF& area) {
  std::vector<QLineF> out;
  const std::optional<JovVisualClip::Segment> cut = JovVisualClip::segment(from, to, area);
  if (!cut) return out;
  if (style == JovVisualStrokeStyle::solid) {
    out.emplace_back(cut->from, cut->to);
    return out;
  }
  const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
  if (!(length > kMinPatternLength)) return out;
  const bool dashed = style == JovVisualStrokeStyle::dashed;
  const double dash = dashed ? kDashLength : kDotLength;
  const double period = dash + (dashed ? kDashGap : kDotGap);
  // Along the shown part, with the pattern's phase where it starts.
  const QPointF shown = cut->to - cut->from;
  const double shownLength = std::hypot(shown.x(), shown.y());
  if (!(shownLength > 0.0)) return out;
  const QPointF unit = shown / shownLength;
  for (double p = -std::fmod(cut->startDistance, period); p < shownLength; p += period) {
    const double a = std::max(p, 0.0);
    const double b = std::min(p + dash, shownLength);
    if (a < b) out.emplace_back(cut->from + unit * a, cut->from + unit * b);
  }
  return out;
}

void JovVisualStroke::strokePolyline(QPainter& canvas, const std::vector<QPointF>& points, const QRectF& area,
                                     const QPen& pen) {
  if (pen.color().alpha() < 255 || pen.capStyle() != Qt::RoundCap || points.size() <= kPiecePoints) {
    canvas.strokePath(JovVisualClip::polyline(points, area), pen);
    return;
  }
  std::vector<QPointF> piece;
  piece.reserve(kPiecePoints);
  for (std::size_t from = 0; from + 1 < points.size(); from += kPiecePoints - 1) {
    const std::size_t to = std::min(from + kPiecePoints, points.size());
    piece.assign(points.begin() + qsizetype(from), points.begin() + qsizetype(to));
    const QPainterPath cut = JovVisualClip::polyline(piece, area);
    if (!cut.isEmpty()) canvas.strokePath(cut, pen);
  }
}

std::optional<QRectF> JovVisualStroke::cutRect(const QRectF& rect, double width, const QRectF& visible) {
  const QRectF area = cutArea(visible, width);
  if (!finite(rect.topLeft()) || !finite(rect.bottomRight())) return std::nullopt;
  if (rect.right() < area.left() || rect.left() > area.right() || rect.bottom() < area.top() ||
      rect.top() > area.bottom()) {
    return std::nullopt;
  }
  // Edges pulled in to just outside the visible area are never seen.
  return QRectF(QPointF(std::max(rect.left(), area.left()), std::max(rect.top(), area.top())),
                QPointF(std::min(rect.right(), area.right()), std::min(rect.bottom(), area.bottom())));
}

void JovVisualStroke::strokeLine(QPainter& canvas, QPointF from, QPointF to, const QColor& color,
                                 JovVisualStrokeStyle style, double width, const QRectF& visible) {
  const std::vector<QLineF> lines = pieces(from, to, style, cutArea(visible, width));
  if (lines.empty()) return;
  QPen pen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  canvas.drawLines(lines.data(), int(lines.size()));
}

void JovVisualStroke::strokeRect(QPainter& canvas, const QRectF& rect, const QColor& color, JovVisualStrokeStyle style,
                                 double width, const QRectF& visible) {
  if (style == JovVisualStrokeStyle::solid) {
    const std::optional<QRectF> shown = cutRect(rect, width, visible);
    if (!shown) return;
    canvas.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(*shown);
    return;
  }
  const QPointF tl = rect.topLeft();
  const QPointF tr = rect.topRight();
  const QPointF br = rect.bottomRight();
  const QPointF bl = rect.bottomLeft();
  strokeLine(canvas, tl, tr, color, style, width, visible);
  strokeLine(canvas, tr, br, color, style, width, visible);
  strokeLine(canvas, br, bl, color, style, width, visible);
  strokeLine(canvas, bl, tl, color, style, width, visible);
}

}  // namespace kw
