#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_hit_tests.h"

#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"

#include <QLineF>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kw {

namespace {

constexpr double kConnectionHitTolerance = 8;
constexpr double kPortHitRadius = 12;
constexpr double kGroupTitleStripHeight = 32;
constexpr double kResizeEdgeReach = 8;
constexpr double kResizeEdgeOverhang = 14;
constexpr int kConnectionSampleSegments = 32;

// Only the first contour of a path counts: a wire is one stroke.
QPainterPath firstContour(const QPainterPath& path) {
  QPainterPath contour;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      if (i > 0) break;
      contour.moveTo(e);
    } else if (e.isLineTo()) {
      contour.lineTo(e);
    } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
      contour.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
      i += 2;
    }
  }
  return contour;
}

// The nearest port of one side that `accepts` takes, within 12 / zoom.
std::optional<CanvasPortHit> hitTestPort(QPointF point, const BlueprintCanvasFrame& frame,
                                         const CanvasPortAccepts& accepts, bool output) {
  if (!frame.document || !frame.cache || frame.zoom <= 0) return std::nullopt;
  const double radius = kPortHitRadius / frame.zoom;
  std::optional<CanvasPortHit> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const BlueprintNodePtr& node : frame.document->nodes()) {
    const BlueprintNodeSchemaPtr schema = frame.cache->schemasByNodeId.value(node->id());
    if (!schema) continue;
    const BlueprintPortSchemaList& ports = output ? schema->outputs : schema->inputs;
    for (int i = 0; i < static_cast<int>(ports.size()); ++i) {
      const QString& key = ports[static_cast<size_t>(i)]->key;
      if (accepts && !accepts(node->id(), key)) continue;
      const double d = QLineF(point, resolvePortAnchor(*node, i, output)).length();
      if (d > radius || d >= bestDistance) continue;
      bestDistance = d;
      best = CanvasPortHit{node->id(), key};
    }
  }
  return best;
}

}  // namespace

std::optional<QString> hitTestNodeId(const BlueprintCanvasFrame& frame, QPointF point) {
  if (!frame.cache) return std::nullopt;
  const auto& rects = frame.cache->nodeRects;
  for (auto it = rects.rbegin(); it != rects.rend(); ++it) {
    if (!frame.compositeScopeNodeIds.isEmpty() && !frame.compositeScopeNodeIds.contains(it->nodeId)) continue;
    if (frame.hiddenNodeIds.contains(it->nodeId)) continue;
    if (rectContainsHalfOpen(it->rect, point)) return it->nodeId;
  }
  return std::nullopt;
}

std::optional<CanvasGroupVisual> hitTestGroupVisual(QPointF point, const std::vector<CanvasGroupVisual>& visuals) {
  for (auto it = visuals.rbegin(); it != visuals.rend(); ++it) {
    if (rectContainsHalfOpen(it->rect, point)) return *it;
  }
  return std::nullopt;
}

bool isPointOnCanvasGroupTitle(QPointF point, const CanvasGroupVisual& visual) {
  const QRectF& r = visual.rect;
  const QRectF strip(r.left(), r.top(), r.width(), std::min(r.height(), kGroupTitleStripHeight));
  return rectContainsHalfOpen(strip, point);
}

bool isPointOnCanvasGroupResizeHotzone(QPointF point, const CanvasGroupVisual& visual) {
  if (visual.group.collapsed) return false;
  const QRectF& r = visual.rect;
  const double dl = std::abs(point.x() - r.left());
  const double dr = std::abs(point.x() - r.right());
  const double dt = std::abs(point.y() - r.top());
  const double db = std::abs(point.y() - r.bottom());
  if (point.y() >= r.top() - kResizeEdgeOverhang && point.y() <= r.bottom() + kResizeEdgeOverhang &&
      (dl <= kResizeEdgeReach || dr <= kResizeEdgeReach)) {
    return true;
  }
  return point.x() >= r.left() - kResizeEdgeOverhang && point.x() <= r.right() + kResizeEdgeOverhang &&
         (dt <= kResizeEdgeReach || db <= kResizeEdgeReach);
}

std::optional<QString> hitTestConnection(QPointF point, const std::vector<CanvasConnectionLine>& lines, double zoom) {
  if (zoom <= 0) return std::nullopt;
  const double tolerance = kConnectionHitTolerance / zoom;
  std::optional<QString> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const CanvasConnectionLine& line : lines) {
    const double d = distanceToConnectionLine(line, point);
    if (d > tolerance || d >= bestDistance) continue;
    bestDistance = d;
    best = line.id;
  }
  return best;
}

double distanceToConnectionLine(const CanvasConnectionLine& line, QPointF point) {
  const QPainterPath contour = firstContour(buildBlueprintConnectionPath(line.start, line.end));
  if (contour.elementCount() < 2) return QLineF(point, line.start).length();
  const double length = contour.length();
  std::array<QPointF, kConnectionSampleSegments + 1> samples;
  for (int k = 0; k <= kConnectionSampleSegments; ++k) {
    if (length <= 0) {
      samples[static_cast<size_t>(k)] = k == 0 ? line.start : line.end;
      continue;
    }
    const double percent = contour.percentAtLength(length * k / kConnectionSampleSegments);
    samples[static_cast<size_t>(k)] = contour.pointAtPercent(std::clamp(percent, 0.0, 1.0));
  }
  double nearest = std::numeric_limits<double>::infinity();
  for (size_t k = 1; k < samples.size(); ++k)
    nearest = std::min(nearest, distanceToSegment(point, samples[k - 1], samples[k]));
  return nearest;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double lengthSquared = QPointF::dotProduct(ab, ab);
  QPointF foot = a;
  if (lengthSquared > 0.0001) {
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0);
    foot = a + t * ab;
  }
  return QLineF(p, foot).length();
}

std::optional<CanvasPortHit> hitTestOutputPort(QPointF point, const BlueprintCanvasFrame& frame,
                                               const CanvasPortAccepts& accepts) {
  return hitTestPort(point, frame, accepts, true);
}

std::optional<CanvasPortHit> hitTestInputPort(QPointF point, const BlueprintCanvasFrame& frame,
                                              const CanvasPortAccepts& accepts) {
  return hitTestPort(point, frame, accepts, false);
}

CanvasPortAccepts canvasOutputPortAccepts(BlueprintCanvasController& canvas) {
  return [&canvas](const QString& nodeId, const QString& portKey) {
    const auto& pending = canvas.editor().state().pendingConnection.current();
    if (pending && !pending->targetNodeId.isEmpty()) return canvas.canConnectToOutput(nodeId, portKey);
    return canvas.canReconnectToOutput(nodeId, portKey);
  };
}

CanvasPortAccepts canvasInputPortAccepts(BlueprintCanvasController& canvas) {
  return [&canvas](const QString& nodeId, const QString& portKey) {
    const auto& rewire = canvas.editor().state().rewiringConnection.current();
    if (rewire && rewire->endpoint == BlueprintConnectionEndpoint::to) {
      return canvas.canReconnectToInput(nodeId, portKey);
    }
    return canvas.canConnectToInput(nodeId, portKey);
  };
}

}  // namespace kw
