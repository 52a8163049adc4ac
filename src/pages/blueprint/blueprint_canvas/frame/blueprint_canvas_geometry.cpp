#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_geometry.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "pages/blueprint/index/graph/blueprint_canvas_groups.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

constexpr double kGroupCullMargin = 140;
constexpr double kCollapsedGroupWidth = 200;
constexpr double kCollapsedGroupHeight = 60;

// The last cache built, with the language its schemas were read in: port
// labels follow the language, so a switch must not reuse the old cache.
struct CacheSlot {
  BlueprintCanvasBodyCachePtr cache;
  QString localeKey;
};
CacheSlot& cacheSlot() {
  static CacheSlot slot;
  return slot;
}

std::optional<int> indexIn(const QHash<QString, QHash<QString, int>>& byNode, const QString& nodeId,
                           const QString& key) {
  const auto node = byNode.constFind(nodeId);
  if (node == byNode.constEnd()) return std::nullopt;
  const auto port = node->constFind(key);
  if (port == node->constEnd()) return std::nullopt;
  return *port;
}

bool isFiniteRect(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom());
}

QRectF grown(const QRectF& r, double margin) { return r.adjusted(-margin, -margin, margin, margin); }

}  // namespace

bool BlueprintCanvasBodyCache::isValidFor(const BlueprintDocument& document) const {
  return documentId == document.id() && updatedAtMs == document.updatedAtMs() &&
         static_cast<std::size_t>(nodesById.size()) == document.nodes().size();
}

BlueprintCanvasBodyCachePtr buildCanvasBodyCache(const BlueprintDocument& document,
                                                 const CanvasSchemaLookup& schemaFor) {
  auto cache = std::make_shared<BlueprintCanvasBodyCache>();
  for (const BlueprintNodePtr& node : document.nodes()) {
    if (!node) continue;
    cache->nodesById.insert(node->id(), node);
    const BlueprintNodeSchemaPtr schema = schemaFor(*node);
    if (!schema) continue;
    QHash<QString, int>& inputs = cache->inputIndexByNode[node->id()];
    for (int i = 0; i < static_cast<int>(schema->inputs.size()); ++i) inputs.insert(schema->inputs[i]->key, i);
    QHash<QString, int>& outputs = cache->outputIndexByNode[node->id()];
    for (int i = 0; i < static_cast<int>(schema->outputs.size()); ++i) outputs.insert(schema->outputs[i]->key, i);
    cache->schemasByNodeId.insert(node->id(), schema);
    const QRectF box = resolveNodeBox(schema.get(), *node);
    cache->nodeRects.push_back({node->id(), box});
    cache->nodeRectById.insert(node->id(), box);
  }
  for (const BlueprintConnection& connection : document.connections()) {
    const BlueprintNodePtr from = cache->nodesById.value(connection.fromNodeId);
    const BlueprintNodePtr to = cache->nodesById.value(connection.toNodeId);
    if (!from || !to) continue;
    if (!cache->schemasByNodeId.contains(from->id()) || !cache->schemasByNodeId.contains(to->id())) continue;
    const std::optional<int> fromIndex = indexIn(cache->outputIndexByNode, from->id(), connection.fromPortKey);
    const std::optional<int> toIndex = indexIn(cache->inputIndexByNode, to->id(), connection.toPortKey);
    if (!fromIndex || !toIndex) continue;
    cache->connectionMetas.push_back({connection.id, connection.fromNodeId, connection.toNodeId, *fromIndex, *toIndex,
                                      connection.flowKind});
    cache->connectedInputKeysByNode[connection.toNodeId].insert(connection.toPortKey);
    cache->incomingByNodePort[connection.toNodeId][connection.toPortKey].push_back(connection);
    cache->outgoingByNodePort[connection.fromNodeId][connection.fromPortKey].push_back(connection);
  }
  cache->documentId = document.id();
  cache->updatedAtMs = document.updatedAtMs();
  return cache;
}

BlueprintCanvasBodyCachePtr resolveCanvasBodyCache(const BlueprintDocument& document,
                                                   const CanvasSchemaLookup& schemaFor) {
  CacheSlot& slot = cacheSlot();
  const QString localeKey = BlueprintNodeCatalog::resolveLocaleCacheKey();
  if (slot.cache && slot.localeKey == localeKey && slot.cache->isValidFor(document)) return slot.cache;
  slot.cache = buildCanvasBodyCache(document, schemaFor);
  slot.localeKey = localeKey;
  return slot.cache;
}

double resolveNodeTitleHeight(const BlueprintNodeInstance& node) {
  return node.note().trimmed().isEmpty() ? kCanvasNodeTitleHeight : kCanvasNodeTitleHeightWithNote;
}

// The editor's one node box serves the canvas too.
double resolveNodeHeight(const BlueprintNodeSchema* schema, const BlueprintNodeInstance& node) {
  return blueprintCanvasNodeRect(node, schema).height();
}

QRectF resolveNodeBox(const BlueprintNodeSchema* schema, const BlueprintNodeInstance& node) {
  return blueprintCanvasNodeRect(node, schema);
}

QPointF resolvePortAnchor(const BlueprintNodeInstance& node, int portIndex, bool output) {
  const QPointF p = node.position();
  const double x = output ? p.x() + kCanvasNodeWidth - kCanvasPortInset : p.x() + kCanvasPortInset;
  return {x, p.y() + resolveNodeTitleHeight(node) + portIndex * kCanvasPortRowHeight + kCanvasPortRowHeight / 2};
}

QPointF screenToCanvas(QPointF offset, QPointF p, double zoom) { return (p - offset) / zoom; }
QPointF canvasToScreen(QPointF offset, QPointF p, double zoom) { return offset + p * zoom; }

QRectF resolveVisibleCanvasRect(QPointF offset, QSizeF size, double zoom) {
  return QRectF(-offset.x() / zoom, -offset.y() / zoom, size.width() / zoom, size.height() / zoom);
}

QRectF resolveNodeBounds(const BlueprintCanvasBodyCache& cache) {
  if (cache.nodeRects.empty()) return {};
  QRectF bounds = cache.nodeRects.front().rect;
  for (const CanvasNodeRectMeta& meta : cache.nodeRects) bounds = bounds.united(meta.rect);
  return bounds;
}

QRectF resolveWorldBounds(const BlueprintCanvasBodyCache& cache, const QRectF& visibleRect) {
  if (cache.nodeRects.empty()) return visibleRect;
  const QRectF nodes = resolveNodeBounds(cache);
  if (!isFiniteRect(nodes)) return visibleRect;
  return grown(nodes.united(visibleRect), kCanvasWorldMargin);
}

QRectF resolveMiniMapBounds(const BlueprintCanvasBodyCache& cache, const QRectF& visibleRect) {
  if (cache.nodeRects.empty()) return grown(visibleRect, kCanvasWorldMargin);
  return grown(resolveNodeBounds(cache), kCanvasWorldMargin);
}

QPointF resolveOriginShift(const QRectF& nodeBounds) {
  return {std::max(0.0, -nodeBounds.left()) + kCanvasWorldMargin,
          std::max(0.0, -nodeBounds.top()) + kCanvasWorldMargin};
}

double resolveNodeCullMargin(QSizeF size, double zoom) {
  return std::max({220.0, 900.0 / zoom, std::max(size.width(), size.height()) / zoom});
}

double resolveConnectionCullMargin(QSizeF size, double zoom) {
  return std::max(300.0, std::max(900.0 / zoom, std::max(size.width(), size.height()) / zoom) + 160.0);
}

bool rectsOverlapStrictly(const QRectF& a, const QRectF& b) {
  const QRectF na = a.normalized();
  const QRectF nb = b.normalized();
  return std::min(na.right(), nb.right()) - std::max(na.left(), nb.left()) > 0 &&
         std::min(na.bottom(), nb.bottom()) - std::max(na.top(), nb.top()) > 0;
}

bool rectContainsHalfOpen(const QRectF& rect, QPointF point) {
  return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

std::vector<CanvasGroupVisual> buildGroupVisuals(const BlueprintCanvasBodyCache& cache,
                                                 const std::vector<BlueprintCanvasGroup>& groups,
                                                 const std::optional<QString>& resizingGroupId,
                                                 const QHash<QString, double>& resizeEdges,
                                                 const QRectF& visibleRect) {
  std::vector<CanvasGroupVisual> visuals;
  if (groups.empty()) return visuals;
  const QRectF cullRect = grown(visibleRect, kGroupCullMargin);
  for (const BlueprintCanvasGroup& group : groups) {
    const bool resizing = resizingGroupId && *resizingGroupId == group.id && !resizeEdges.isEmpty();
    QRectF rect;
    QRectF core;  // frame, or the member union before paddings
    if (const std::optional<QRectF> frame = group.frameRect()) {
      double left = frame->left(), top = frame->top(), right = frame->right(), bottom = frame->bottom();
      if (resizing) {
        left = resizeEdges.value(QStringLiteral("left"), left);
        top = resizeEdges.value(QStringLiteral("top"), top);
        right = resizeEdges.value(QStringLiteral("right"), right);
        bottom = resizeEdges.value(QStringLiteral("bottom"), bottom);
      }
      rect = QRectF(QPointF(left, top), QPointF(right, bottom));
      core = rect;
    } else {
      std::optional<QRectF> members;
      for (const QString& id : group.nodeIds) {
        const auto box = cache.nodeRectById.constFind(id);
        if (box == cache.nodeRectById.constEnd()) continue;
        members = members ? members->united(*box) : *box;
      }
      if (!members) continue;
      double padLeft = group.paddingLeft, padTop = group.paddingTop;
      double padRight = group.paddingRight, padBottom = group.paddingBottom;
      if (resizing) {
        padLeft = resizeEdges.value(QStringLiteral("left"), padLeft);
        padTop = resizeEdges.value(QStringLiteral("top"), padTop);
        padRight = resizeEdges.value(QStringLiteral("right"), padRight);
        padBottom = resizeEdges.value(QStringLiteral("bottom"), padBottom);
      }
      core = *members;
      rect = members->adjusted(-padLeft, -padTop, padRight, padBottom);
    }
    if (group.collapsed) {
      rect = QRectF(0, 0, kCollapsedGroupWidth, kCollapsedGroupHeight);
      rect.moveCenter(core.center());
    }
    if (rectsOverlapStrictly(rect, cullRect)) visuals.push_back({group, rect});
  }
  return visuals;
}

}  // namespace kw
