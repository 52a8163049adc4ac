#include "jov_view_chart/renderer/dashed_line.h"

#include "jov_view_chart/renderer/painter_save.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <unordered_map>

namespace kw {
namespace {

struct DashKeyHash {
  std::size_t operator()(const DashKey& key) const {
    std::size_t seed = std::hash<qint64>{}(key.length);
    for (const qint64 part : {key.dash, key.gap}) {
      seed ^= std::hash<qint64>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
  }
};

// Node-based, so a returned path stays where it is while the map grows.
std::unordered_map<DashKey, QPainterPath, DashKeyHash>& cache() {
  static std::unordered_map<DashKey, QPainterPath, DashKeyHash> paths;
  return paths;
}

qint64 tenths(double value) {
  constexpr double kLimit = 9.0e17;
  return static_cast<qint64>(std::clamp(std::round(value * 10), -kLimit, kLimit));
}

bool drawablePattern(double dash, double gap) { return std::isfinite(dash) && std::isfinite(gap) && dash + gap > 0; }

}  // namespace

DashKey DashedLine::keyFor(double length, double dash, double gap) {
  return {tenths(length), tenths(dash), tenths(gap)};
}

QPainterPath DashedLine::build(double length, double dash, double gap) {
  QPainterPath path;
  if (!(length > 0) || !std::isfinite(length) || !drawablePattern(dash, gap)) return path;
  double s = 0;
  for (int count = 0; s < length && count < kMaxSegments; ++count) {
    const double segment = std::min(dash, length - s);
    if (segment > 0) {
      path.moveTo(s, 0);
      path.lineTo(s + segment, 0);
    }
    s += std::max(segment, 0.0) + gap;
  }
  return path;
}

const QPainterPath& DashedLine::pathFor(double length, double dash, double gap) {
  auto& paths = cache();
  const DashKey key = keyFor(length, dash, gap);
  auto found = paths.find(key);
  if (found == paths.end()) found = paths.emplace(key, build(length, dash, gap)).first;
  return found->second;
}

std::size_t DashedLine::cachedPathCount() { return cache().size(); }

std::optional<DashedLine::Placement> DashedLine::placementOf(QPointF start, QPointF end, double dash, double gap) {
  const double length = std::hypot(end.x() - start.x(), end.y() - start.y());
  if (!(length > 0) || !std::isfinite(length) || !drawablePattern(dash, gap)) return std::nullopt;
  const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
  return Placement{length, angle * 180 / std::numbers::pi};
}

void DashedLine::draw(QPainter& painter, QPointF start, QPointF end, const QPen& pen, double dash, double gap) {
  const std::optional<Placement> placement = placementOf(start, end, dash, gap);
  if (!placement) return;
  drawPath(painter, start, placement->degrees, pathFor(placement->length, dash, gap), pen);
}

void DashedLine::drawPath(QPainter& painter, QPointF start, double degrees, const QPainterPath& path, const QPen& pen) {
  PainterSave saved(painter);
  painter.translate(start);
  painter.rotate(degrees);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

}  // namespace kw
