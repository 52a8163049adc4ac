#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_frame.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_canvas_hit_tests.h"
#include "pages/blueprint/blueprint_canvas/frame/blueprint_node_card_build.h"

namespace kw {

namespace {

// The anchor of a port of a node the cache knows with a schema.
std::optional<QPointF> portAnchor(const BlueprintCanvasBodyCache& cache, const QString& nodeId, const QString& portKey,
                                  bool output) {
  const BlueprintNodePtr node = cache.nodesById.value(nodeId);
  if (!node || !cache.schemasByNodeId.contains(nodeId)) return std::nullopt;
  const auto& indexes = output ? cache.outputIndexByNode : cache.inputIndexByNode;
  const auto byKey = indexes.constFind(nodeId);
  if (byKey == indexes.constEnd()) return std::nullopt;
  const auto index = byKey->constFind(portKey);
  if (index == byKey->constEnd()) return std::nullopt;
  return resolvePortAnchor(*node, *index, output);
}

CanvasConnectionLine previewLine(const QString& id, QPointF start, QPointF end, BlueprintFlowKind kind) {
  CanvasConnectionLine line;
  line.id = id;
  line.start = start;
  line.end = end;
  line.color = flowKindColor(kind);
  return line;
}

std::optional<CanvasConnectionLine> buildPendingLine(const BlueprintCanvasBodyCache& cache,
                                                     const std::optional<BlueprintPendingConnection>& pending,
                                                     const std::optional<QPointF>& pointer) {
  if (!pending || !pointer) return std::nullopt;
  if (!pending->sourceNodeId.isEmpty() && !pending->sourcePortKey.isEmpty()) {
    const auto anchor = portAnchor(cache, pending->sourceNodeId, pending->sourcePortKey, true);
    if (!anchor) return std::nullopt;
    return previewLine(QStringLiteral("pending"), *anchor, *pointer, pending->flowKind);
  }
  if (!pending->targetNodeId.isEmpty() && !pending->targetPortKey.isEmpty()) {
    const auto anchor = portAnchor(cache, pending->targetNodeId, pending->targetPortKey, false);
    if (!anchor) return std::nullopt;
    return previewLine(QStringLiteral("pending"), *pointer, *anchor, pending->flowKind);
  }
  return std::nullopt;
}

std::optional<CanvasConnectionLine> buildRewireLine(const BlueprintCanvasBodyCache& cache,
                                                    const std::optional<BlueprintPendingConnectionRewire>& rewire,
                                                    const std::optional<QPointF>& pointer) {
  if (!rewire || !pointer) return std::nullopt;
  const bool movingTo = rewire->endpoint == BlueprintConnectionEndpoint::to;
  const auto anchor = portAnchor(cache, rewire->anchoredNodeId, rewire->anchoredPortKey, movingTo);
  if (!anchor) return std::nullopt;
  return movingTo ? previewLine(QStringLiteral("rewire"), *anchor, *pointer, rewire->flowKind)
                  : previewLine(QStringLiteral("rewire"), *pointer, *anchor, rewire->flowKind);
}

}  // namespace

QSet<QString> resolveFocusedNodeIdsForSmartMode(QSet<QString> compileErrorNodeIds, const BlueprintDocument& document,
                                                const std::optional<QString>& selectedConnectionId,
                                                const QSet<QString>& focusNodeIds) {
  QSet<QString> result = std::move(compileErrorNodeIds);
  if (focusNodeIds.isEmpty() && !selectedConnectionId) return result;
  result.unite(focusNodeIds);
  for (const BlueprintConnection& c : document.connections()) {
    if (focusNodeIds.contains(c.fromNodeId) || focusNodeIds.contains(c.toNodeId) ||
        (selectedConnectionId && c.id == *selectedConnectionId)) {
      result.insert(c.fromNodeId);
      result.insert(c.toNodeId);
    }
  }
  return result;
}

namespace {

// The hit test reads the laid-out frame; only a wire started at an input
// looks for an output under its free end.
std::optional<CanvasPortHit> resolveHoveredOutput(BlueprintCanvasController& canvas, const BlueprintCanvasFrame& frame) {
  const auto& pending = frame.pendingConnection;
  if (!pending || !pending->sourceNodeId.isEmpty() || pending->targetNodeId.isEmpty() ||
      pending->targetPortKey.isEmpty() || !frame.pendingConnectionPointer) {
    return std::nullopt;
  }
  return hitTestOutputPort(
      *frame.pendingConnectionPointer, frame,
      [&canvas](const QString& nodeId, const QString& portKey) { return canvas.canConnectToOutput(nodeId, portKey); });
}

}  // namespace

BlueprintCanvasFrame buildCanvasFrame(BlueprintCanvasController& canvas, QSizeF size, QPointF liveOffset) {
  BlueprintCanvasFrame frame;
  BlueprintController& editor = canvas.editor();
  const BlueprintState& s = editor.state();
  frame.size = size;
  frame.offset = liveOffset;
  frame.zoom = s.zoom.current();
  frame.document = canvas.activeBlueprint();
  if (!frame.document) return frame;
  const BlueprintDocument& doc = *frame.document;

  // ---- Read: a fixed snapshot for this build ----
  frame.isProtected = BlueprintController::isProtectedRuntimeDocument(doc);
  frame.protectedMessage = editor.activeBlueprintProtectedMessage();
  frame.selectedNodeIds = s.selectedNodeIds.current();
  frame.selectedConnectionId = s.selectedConnectionId.current();
  frame.displayMode = s.connectionDisplayMode.current();
  frame.compileErrorConnectionIds = s.compileErrorConnectionIds.current();
  frame.compileErrorNodeIds = s.compileErrorNodeIds.current();
  frame.compileErrorPulseOn = s.compileErrorPulseOn.current();
  frame.pendingConnection = s.pendingConnection.current();
  frame.pendingConnectionPointer = s.pendingConnectionPointer.current();
  frame.rewiringConnection = s.rewiringConnection.current();
  frame.rewirePointer = s.rewirePointer.current();
  frame.selectionRect = s.selectionRect.current();
  frame.groupCreateMode = s.isCanvasGroupCreateMode.current();
  frame.groupCreateRect = s.canvasGroupCreateRect.current();
  // The controller holds a drag's nodes in its preview set.
  frame.draggingNodeIds = s.draggingNodeIds.current() + editor.nodeDragPreviewIds();
  frame.resizingGroupId = s.resizingCanvasGroupId.current();
  frame.resizeEdges = s.canvasGroupResizeEdges.current();
  frame.cache = resolveCanvasBodyCache(
      doc, [](const BlueprintNodeInstance& node) { return BlueprintNodeCatalog::instance().schemaForNode(node); });
  const BlueprintCanvasBodyCache& cache = *frame.cache;
  const BlueprintCanvasGroupListPtr groups = editor.canvasGroupsForDocument(frame.document);
  frame.activeCompositeGroup = editor.activeCompositeGroup();
  frame.compositeScopeNodeIds = editor.currentCompositeScopeNodeIds();

  // ---- Derived ----
  const std::optional<QString> activeCompositeId =
      frame.activeCompositeGroup ? std::optional<QString>(frame.activeCompositeGroup->id) : std::nullopt;
  const std::optional<QString> selectedGroupId = s.selectedCanvasGroupId.current();
  if (groups) {
    for (const BlueprintCanvasGroup& group : *groups) {
      if (activeCompositeId && group.id == *activeCompositeId) continue;
      if (!editor.isGroupVisibleInCurrentScope(group)) continue;
      frame.visibleGroups.push_back(group);
      if (group.collapsed) {
        for (const QString& id : group.nodeIds) frame.hiddenNodeIds.insert(id);
      }
      if (selectedGroupId && group.id == *selectedGroupId) frame.displayedGroupSelection = group.id;
    }
  }
  frame.highlightedNodeIds =
      frame.selectedNodeIds.isEmpty() ? editor.selectedGroupNodeIds(frame.document) : frame.selectedNodeIds;
  frame.focusNodeIds = frame.compileErrorNodeIds;
  if (frame.displayMode == BlueprintConnectionDisplayMode::smart) {
    frame.focusNodeIds = resolveFocusedNodeIdsForSmartMode(frame.focusNodeIds, doc, frame.selectedConnectionId,
                                                           frame.highlightedNodeIds);
  }
  frame.pendingLine = buildPendingLine(cache, frame.pendingConnection, frame.pendingConnectionPointer);
  frame.rewireLine = buildRewireLine(cache, frame.rewiringConnection, frame.rewirePointer);

  // ---- Layout pass ----
  frame.visibleRect = resolveVisibleCanvasRect(liveOffset, size, frame.zoom);
  frame.nodeBounds = resolveNodeBounds(cache);
  frame.worldBounds = resolveWorldBounds(cache, frame.visibleRect);
  frame.miniMapBounds = resolveMiniMapBounds(cache, frame.visibleRect);
  frame.originShift = resolveOriginShift(frame.nodeBounds);
  const double nodeMargin = resolveNodeCullMargin(size, frame.zoom);
  frame.nodeCullRect = frame.visibleRect.adjusted(-nodeMargin, -nodeMargin, nodeMargin, nodeMargin);
  const double wireMargin = resolveConnectionCullMargin(size, frame.zoom);
  frame.connectionCullRect = frame.visibleRect.adjusted(-wireMargin, -wireMargin, wireMargin, wireMargin);
  for (const CanvasNodeRectMeta& meta : cache.nodeRects) {
    if (!frame.compositeScopeNodeIds.isEmpty() && !frame.compositeScopeNodeIds.contains(meta.nodeId)) continue;
    if (frame.hiddenNodeIds.contains(meta.nodeId)) continue;
    frame.scopeVisibleNodeIds.insert(meta.nodeId);
    if (!rectsOverlapStrictly(meta.rect, frame.nodeCullRect)) continue;
    frame.renderedNodeIds.push_back(meta.nodeId);
    frame.renderedNodeSet.insert(meta.nodeId);
  }
  frame.groupVisuals =
      buildGroupVisuals(cache, frame.visibleGroups, frame.resizingGroupId, frame.resizeEdges, frame.visibleRect);

  CanvasConnectionLineInputs wires;
  wires.cache = &cache;
  wires.scopeVisibleNodeIds = frame.scopeVisibleNodeIds;
  wires.hiddenNodeIds = frame.hiddenNodeIds;
  wires.renderedNodeIds = frame.renderedNodeSet;
  wires.compileErrorConnectionIds = frame.compileErrorConnectionIds;
  wires.displayMode = frame.displayMode;
  if (frame.rewiringConnection) wires.rewiringConnectionId = frame.rewiringConnection->connectionId;
  wires.selectedConnectionId = frame.selectedConnectionId;
  wires.selectionNodeIds = frame.highlightedNodeIds;
  wires.connectionCullRect = frame.connectionCullRect;
  QSet<QString> connectionIds;
  for (const BlueprintConnection& c : doc.connections()) connectionIds.insert(c.id);
  wires.connectionExists = [connectionIds](const QString& id) { return connectionIds.contains(id); };
  frame.lines = buildConnectionLines(wires);
  frame.lineSets = splitConnectionLines(frame.lines, frame.connectionCullRect, frame.draggingNodeIds);
  frame.previewLine = frame.rewireLine ? frame.rewireLine : frame.pendingLine;

  frame.hoveredOutput = resolveHoveredOutput(canvas, frame);

  frame.cards.reserve(static_cast<std::size_t>(frame.renderedNodeIds.size()));
  for (const QString& id : frame.renderedNodeIds) {
    frame.cards.push_back(buildNodeCardModel(canvas, frame, cache.nodesById.value(id), cache.schemasByNodeId.value(id)));
  }
  return frame;
}

void refreshCanvasFramePointers(BlueprintCanvasController& canvas, BlueprintCanvasFrame& frame) {
  if (!frame.document || !frame.cache) return;
  const BlueprintState& s = canvas.editor().state();
  frame.pendingConnectionPointer = s.pendingConnectionPointer.current();
  frame.rewirePointer = s.rewirePointer.current();
  frame.pendingLine = buildPendingLine(*frame.cache, frame.pendingConnection, frame.pendingConnectionPointer);
  frame.rewireLine = buildRewireLine(*frame.cache, frame.rewiringConnection, frame.rewirePointer);
  frame.previewLine = frame.rewireLine ? frame.rewireLine : frame.pendingLine;
  const std::optional<CanvasPortHit> was = frame.hoveredOutput;
  frame.hoveredOutput = resolveHoveredOutput(canvas, frame);
  if (was == frame.hoveredOutput) return;
  // Only the cards that gain or lose the hovered port look different.
  for (BlueprintNodeCardModel& card : frame.cards) {
    const QString& id = card.node->id();
    if ((was && was->nodeId == id) || (frame.hoveredOutput && frame.hoveredOutput->nodeId == id)) {
      card = buildNodeCardModel(canvas, frame, card.node, card.schema);
    }
  }
}

}  // namespace kw
