#include "jov_view_chart/visuals/jov_visual_stroke.h"

#include <QPainter>
#include <QPen>

#include <array>
#include <cmath>

namespace kw {
namespace {

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

}  // namespace

QRectF JovVisualStroke::cutArea(const QRectF& visible, double width) {
  const double grow = std::max(width, 1.0) + 2.0;
  return visible.adjusted(-grow, -grow, grow, grow);
}

std::optional<std::pair<double, double>> JovVisualStroke::clipFractions(QPointF a, QPointF b, const QRectF& area) {
  if (!finite(a) || !finite(b)) return std::nullopt;
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
  // Liang-Barsky against the four edges.
  const std::array<double, 4> p{-dx, dx, -dy, dy};
  const std::array<double, 4> q{a.x() - area.left(), area.right() - a.x(), a.y() - area.top(), area.bottom() - a.y()};
  double t0 = 0.0;
  double t1 = 1.0;
  for (size_t i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > t1) return std::nullopt;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return std::nullopt;
      t1 = std::min(t1, t);
    }
  }
  return std::pair{t0, t1};
}

std::vector<QLineF> JovVisualStroke::pieces(QPointF from, QPointF to, JovVisualStrokeStyle style, const QRectF& area) {
  std::vector<QLineF> out;
  const std::optional<std::pair<double, double>> cut = clipFractions(from, to, area);
  if (!cut) return out;
  const QPointF delta = to - from;
  const auto at = [&](double t) { return from + delta * t; };
  if (style == JovVisualStrokeStyle::solid) {
    out.emplace_back(at(cut->first), at(cut->second));
    return out;
  }
  const double length = std::hypot(delta.x(), delta.y());
  if (!std::isfinite(length) || length <= kMinPatternLength) return out;
  const bool dashed = style == JovVisualStrokeStyle::dashed;
  const double dash = dashed ? kDashLength : kDotLength;
  const double period = dash + (dashed ? kDashGap : kDotGap);
  const double shownFrom = cut->first * length;
  const double shownTo = cut->second * length;
  // Only the periods that meet the shown part are walked.
  for (double p = std::floor(shownFrom / period) * period; p < shownTo && p < length; p += period) {
    const double a = std::max(p, shownFrom);
    const double b = std::min({p + dash, length, shownTo});
    if (a < b) out.emplace_back(at(a / length), at(b / length));
  }
  return out;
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
