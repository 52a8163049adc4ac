#include "jov_view_chart/visuals/jov_visual_clip.h"

#include <array>
#include <cmath>
#include <functional>

namespace kw {
namespace {

bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

}  // namespace

std::optional<JovVisualClip::Segment> JovVisualClip::segment(QPointF a, QPointF b, const QRectF& area) {
  if (!finite(a) || !finite(b)) return std::nullopt;
  const QPointF centre = area.center();
  const bool swapped = std::hypot(a.x() - centre.x(), a.y() - centre.y()) > std::hypot(b.x() - centre.x(), b.y() - centre.y());
  const QPointF near = swapped ? b : a;
  const QPointF far = swapped ? a : b;
  const double dx = far.x() - near.x();
  const double dy = far.y() - near.y();
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
  // Liang-Barsky against the four edges, along near→far.
  const std::array<double, 4> p{-dx, dx, -dy, dy};
  const std::array<double, 4> q{near.x() - area.left(), area.right() - near.x(), near.y() - area.top(),
                                area.bottom() - near.y()};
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
  const QPointF first = t0 > 0.0 ? near + QPointF(dx, dy) * t0 : near;
  const QPointF last = t1 < 1.0 ? near + QPointF(dx, dy) * t1 : far;
  Segment out;
  out.from = swapped ? last : first;
  out.to = swapped ? first : last;
  out.cutStart = swapped ? t1 < 1.0 : t0 > 0.0;
  out.cutEnd = swapped ? t0 > 0.0 : t1 < 1.0;
  const double distance = std::hypot(out.from.x() - a.x(), out.from.y() - a.y());
  out.startDistance = std::isfinite(distance) ? distance : 0.0;
  return out;
}

QPainterPath JovVisualClip::polyline(const std::vector<QPointF>& points, const QRectF& area) {
  QPainterPath path;
  bool open = false;  // the path's current point is the last segment's end
  for (size_t i = 1; i < points.size(); ++i) {
    const std::optional<Segment> cut = segment(points[i - 1], points[i], area);
    if (!cut) {
      open = false;
      continue;
    }
    if (!open || cut->cutStart) path.moveTo(cut->from);
    path.lineTo(cut->to);
    // A run that leaves the area ends here; the next one starts anew.
    open = !cut->cutEnd;
  }
  return path;
}

QPolygonF JovVisualClip::polygon(const QPolygonF& polygon, const QRectF& area) {
  bool inside = true;
  for (const QPointF& p : polygon) {
    if (!finite(p)) return {};
    inside = inside && p.x() >= area.left() && p.x() <= area.right() && p.y() >= area.top() && p.y() <= area.bottom();
  }
  // Each pass below keeps every point of a polygon inside the area, in
  // order: such a polygon is its own cut (a fill band mostly is).
  if (inside) return polygon.size() >= 3 ? polygon : QPolygonF();
  // Sutherland-Hodgman: keep the inside of each edge of the area in turn.
  using Inside = std::function<bool(QPointF)>;
  using Cross = std::function<QPointF(QPointF, QPointF)>;
  const auto atX = [](QPointF a, QPointF b, double x) {
    return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
  };
  const auto atY = [](QPointF a, QPointF b, double y) {
    return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
  };
  const std::array<std::pair<Inside, Cross>, 4> edges{{
      {[&](QPointF p) { return p.x() >= area.left(); }, [&](QPointF a, QPointF b) { return atX(a, b, area.left()); }},
      {[&](QPointF p) { return p.x() <= area.right(); }, [&](QPointF a, QPointF b) { return atX(a, b, area.right()); }},
      {[&](QPointF p) { return p.y() >= area.top(); }, [&](QPointF a, QPointF b) { return atY(a, b, area.top()); }},
      {[&](QPointF p) { return p.y() <= area.bottom(); },
       [&](QPointF a, QPointF b) { return atY(a, b, area.bottom()); }},
  }};
  QPolygonF current = polygon;
  for (const auto& [inside, cross] : edges) {
    if (current.isEmpty()) break;
    QPolygonF kept;
    kept.reserve(current.size() + 4);
    for (qsizetype i = 0; i < current.size(); ++i) {
      const QPointF a = current[(i + current.size() - 1) % current.size()];
      const QPointF b = current[i];
      const bool aIn = inside(a);
      const bool bIn = inside(b);
      if (bIn) {
        if (!aIn) kept << cross(a, b);
        kept << b;
      } else if (aIn) {
        kept << cross(a, b);
      }
    }
    current = std::move(kept);
  }
  return current.size() >= 3 ? current : QPolygonF();
}

}  // namespace kw
