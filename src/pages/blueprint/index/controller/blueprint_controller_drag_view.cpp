// Dragging and selecting nodes, panning and zooming the canvas.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_app/models/blueprint_composite_graph_command.h"
#include "blueprint_app/models/blueprint_move_nodes_command.h"
#include "blueprint_app/models/blueprint_set_document_metadata_command.h"
#include "common/i18n/translation.h"
#include "foundation/scheduler.h"

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr double kIgnoredZoomChange = 0.0001;
// A band smaller than this on both sides is a click, not a selection.
constexpr double kMinSelectionSide = 2;

QString moveNodeLabel() { return tr(QStringLiteral("move_node_command_label")); }

// Groups are read afresh on every call, so they compare by their stored form.
bool sameCanvasGroups(const BlueprintCanvasGroupList& a, const BlueprintCanvasGroupList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const BlueprintCanvasGroup& x, const BlueprintCanvasGroup& y) { return x.toJson() == y.toJson(); });
}

}  // namespace

// ---- Node drag ---------------------------------------------------------------

void BlueprintController::startNodeDrag(const QStringList& nodeIds, const std::optional<QString>& sourceGroupId) {
  pendingNodeDragDelta_ = {};
  nodeDragFlushScheduled_ = false;
  clearNodeDragPreviewOffsets();
  nodeDragOffsetNotifier_.set({});
  const QString groupId = sourceGroupId ? sourceGroupId->trimmed() : QString();
  setDraggingCanvasGroupId(groupId.isEmpty() ? std::nullopt : std::optional<QString>(groupId));
  nodeDragPreviewOrder_.clear();
  for (const QString& id : nodeIds) {
    if (!nodeDragPreviewOrder_.contains(id)) nodeDragPreviewOrder_.append(id);
  }
  nodeDragPreviewIdsNotifier_.set(QSet<QString>(nodeDragPreviewOrder_.begin(), nodeDragPreviewOrder_.end()));
  state_.nodeDragOffset.set({});
}

void BlueprintController::updateNodeDragOffset(QPointF delta) {
  if (!isNodeDragging() || delta.isNull()) return;
  pendingNodeDragDelta_ += delta;
  flushAtNextFrame(nodeDragFlushScheduled_, &BlueprintController::flushPendingNodeDragOffset);
}

void BlueprintController::flushAtNextFrame(bool& scheduled, void (BlueprintController::*flush)()) {
  if (scheduled) return;
  scheduled = true;
  scheduler().post([this, &scheduled, flush, guard = lifetime_.guard()] {
    if (!guard) return;
    scheduled = false;
    (this->*flush)();
  });
}

void BlueprintController::flushPendingNodeDragOffset() {
  if (pendingNodeDragDelta_.isNull()) return;
  const QPointF offset = nodeDragOffsetNotifier_.current() + pendingNodeDragDelta_;
  pendingNodeDragDelta_ = {};
  nodeDragOffsetNotifier_.set(offset);
  // Only the dragged nodes' layers hear of the move.
  for (const QString& id : nodeDragPreviewIdsNotifier_.current()) {
    const auto found = nodeDragPreviewOffsetNotifiers_.constFind(id);
    if (found != nodeDragPreviewOffsetNotifiers_.constEnd()) (*found)->set(offset);
  }
}

QPointF BlueprintController::syncDraggingNodeOffset() {
  flushPendingNodeDragOffset();
  return nodeDragOffsetNotifier_.current();
}

ObservableValue<QPointF>& BlueprintController::nodeDragOffsetListenableFor(const QString& nodeId) {
  std::shared_ptr<ObservableValue<QPointF>>& notifier = nodeDragPreviewOffsetNotifiers_[nodeId];
  if (!notifier) notifier = std::make_shared<ObservableValue<QPointF>>();
  return *notifier;
}

bool BlueprintController::isNodeDragging() const {
  return !nodeDragPreviewIdsNotifier_.current().isEmpty() || draggingCanvasGroupId_.has_value();
}

void BlueprintController::clearNodeDragPreviewOffsets(const std::optional<QSet<QString>>& nodeIds) {
  const QSet<QString>& previewed = nodeDragPreviewIdsNotifier_.current();
  const QSet<QString> ids = nodeIds ? *nodeIds : previewed;
  if (ids.isEmpty()) return;
  for (const QString& id : ids) {
    const auto found = nodeDragPreviewOffsetNotifiers_.constFind(id);
    if (found != nodeDragPreviewOffsetNotifiers_.constEnd()) (*found)->set({});
  }
  if (!nodeIds || ids.contains(previewed)) {
    nodeDragPreviewOrder_.clear();
    nodeDragPreviewIdsNotifier_.set({});
  }
}

void BlueprintController::setDraggingCanvasGroupId(const std::optional<QString>& groupId) {
  draggingCanvasGroupId_ = groupId;
  draggingCanvasGroupIdNotifier_.set(groupId);
}

void BlueprintController::resetNodeDragForCommit(const QSet<QString>& nodeIds) {
  draggingNodeIds_.clear();
  state_.draggingNodeIds.set({});
  state_.nodeDragOffset.set({});
  nodeDragOffsetNotifier_.set({});
  clearNodeDragPreviewOffsets(nodeIds);
  setDraggingCanvasGroupId(std::nullopt);
}

void BlueprintController::commitNodeDrag() {
  const QPointF offset = syncDraggingNodeOffset();
  const QSet<QString> ids = nodeDragPreviewIdsNotifier_.current();
  const std::optional<QString> groupId = draggingCanvasGroupId_;
  if (ids.isEmpty() && !groupId) return;
  resetNodeDragForCommit(ids);
  if (offset.isNull()) return;

  const BlueprintDocumentPtr document = activeBlueprintSource();
  const std::optional<BlueprintCanvasGroup> group =
      groupId && document ? canvasGroupById(*groupId, document) : std::nullopt;
  if (!group || !group->frameRect()) {
    moveNodes(ids, offset);
    return;
  }
  BlueprintCanvasGroupList groups = *canvasGroupsForDocument(document);
  for (BlueprintCanvasGroup& entry : groups) {
    if (entry.id != group->id) continue;
    const QRectF frame = *group->frameRect();
    entry = entry.copyWith({.frameLeft = frame.left() + offset.x(), .frameTop = frame.top() + offset.y()});
  }
  const Value metadata = buildMetadataWithCanvasGroups(*document, groups);
  if (ids.isEmpty()) {
    executeGraphCommand(std::make_shared<const BlueprintSetDocumentMetadataCommand>(
        metadata, tr(QStringLiteral("move_background_board_command_label"))));
    return;
  }
  // The members and their board move as one undo step.
  executeGraphCommand(std::make_shared<const BlueprintCompositeGraphCommand>(
      std::vector<BlueprintGraphEditCommandPtr>{
          std::make_shared<const BlueprintMoveNodesCommand>(ids, offset, moveNodeLabel()),
          std::make_shared<const BlueprintSetDocumentMetadataCommand>(
              metadata, tr(QStringLiteral("move_background_board_command_label")))},
      moveNodeLabel()));
}

void BlueprintController::commitNodeDragToCanvasGroup(const QSet<QString>& sourceGroupIds,
                                                      const std::optional<QString>& targetGroupId) {
  const QPointF offset = syncDraggingNodeOffset();
  if (nodeDragPreviewIdsNotifier_.current().isEmpty()) return;
  const QStringList order = nodeDragPreviewOrder_;
  const QSet<QString> ids = nodeDragPreviewIdsNotifier_.current();
  const QString target = targetGroupId ? targetGroupId->trimmed() : QString();
  QSet<QString> sources;
  for (const QString& id : sourceGroupIds) {
    if (const QString trimmed = id.trimmed(); !trimmed.isEmpty()) sources.insert(trimmed);
  }
  resetNodeDragForCommit(ids);
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;

  const BlueprintCanvasGroupListPtr groups = canvasGroupsForDocument(document);
  const BlueprintCanvasGroupListPtr dropped = applyNodeDropToCanvasGroups(
      document, order, sources, target.isEmpty() ? std::nullopt : std::optional<QString>(target));
  const bool groupsChanged = !sameCanvasGroups(*dropped, *groups);
  if (offset.isNull() && !groupsChanged) return;

  std::vector<BlueprintGraphEditCommandPtr> commands;
  if (!offset.isNull()) commands.push_back(std::make_shared<const BlueprintMoveNodesCommand>(ids, offset, moveNodeLabel()));
  if (groupsChanged) {
    commands.push_back(std::make_shared<const BlueprintSetDocumentMetadataCommand>(
        buildMetadataWithCanvasGroups(*document, *dropped),
        tr(QStringLiteral("update_background_board_members_command_label"))));
  }
  executeGraphCommand(std::make_shared<const BlueprintCompositeGraphCommand>(std::move(commands), moveNodeLabel()));
}

BlueprintCanvasGroupListPtr BlueprintController::applyNodeDropToCanvasGroups(
    const BlueprintDocumentPtr& document, const QStringList& droppedIds, const QSet<QString>& sourceGroupIds,
    const std::optional<QString>& targetGroupId) const {
  const BlueprintCanvasGroupListPtr groups = canvasGroupsForDocument(document);
  if (groups->empty() || droppedIds.isEmpty()) return groups;
  // Leaving the entered composite group would hide the nodes from the view
  // they were dropped in.
  const std::optional<BlueprintCanvasGroup> kept = isInsideCompositeView() ? activeCompositeGroup() : std::nullopt;
  auto next = std::make_shared<BlueprintCanvasGroupList>(*groups);
  bool changed = false;
  for (BlueprintCanvasGroup& group : *next) {
    const bool isTarget = targetGroupId && group.id == *targetGroupId;
    QStringList members = group.nodeIds;
    if (sourceGroupIds.contains(group.id) && !isTarget && !(kept && kept->id == group.id)) {
      members.removeIf([&](const QString& id) { return droppedIds.contains(id); });
    }
    if (isTarget) {
      for (const QString& id : droppedIds) {
        if (!members.contains(id)) members.append(id);
      }
    }
    if (members == group.nodeIds) continue;
    group = group.copyWith({.nodeIds = members});
    changed = true;
  }
  return changed ? BlueprintCanvasGroupListPtr(std::move(next)) : groups;
}

void BlueprintController::cancelNodeDrag() {
  pendingNodeDragDelta_ = {};
  nodeDragFlushScheduled_ = false;
  setDraggingCanvasGroupId(std::nullopt);
  nodeDragOffsetNotifier_.set({});
  clearNodeDragPreviewOffsets();
  draggingNodeIds_.clear();
  state_.draggingNodeIds.set({});
  state_.nodeDragOffset.set({});
}

void BlueprintController::moveNodes(const QSet<QString>& nodeIds, QPointF offset) {
  if (nodeIds.isEmpty()) return;
  executeGraphCommand(std::make_shared<const BlueprintMoveNodesCommand>(nodeIds, offset, moveNodeLabel()));
}

// ---- Selection -------------------------------------------------------------------

void BlueprintController::toggleNodeSelection(const QString& nodeId) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;
  clearPendingConnectionState();
  clearRewiringConnectionState();
  if (!nodeById(nodeId)) return;
  state_.selectedCanvasGroupId.set(std::nullopt);
  QSet<QString> selected = state_.selectedNodeIds.current();
  if (selected.remove(nodeId)) {
    state_.selectedNodeIds.set(selected);
    if (state_.selectedNodeId.current() == nodeId) {
      // The first remaining in the document's order, so the choice is stable.
      std::optional<QString> primary;
      for (const BlueprintNodePtr& node : document->nodes()) {
        if (!selected.contains(node->id())) continue;
        primary = node->id();
        break;
      }
      if (!primary && !selected.isEmpty()) primary = *selected.cbegin();
      state_.selectedNodeId.set(primary);
    }
  } else {
    selected.insert(nodeId);
    state_.selectedNodeIds.set(selected);
    state_.selectedNodeId.set(nodeId);
  }
  state_.selectedConnectionId.set(std::nullopt);
  update({kCanvas, kProperty});
}

void BlueprintController::setSelectedNodes(const QStringList& nodeIds) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;
  clearPendingConnectionState();
  clearRewiringConnectionState();
  state_.selectedCanvasGroupId.set(std::nullopt);
  QStringList kept;
  for (const QString& id : nodeIds) {
    if (!kept.contains(id) && nodeById(id)) kept.append(id);
  }
  state_.selectedNodeIds.set(QSet<QString>(kept.begin(), kept.end()));
  if (kept.isEmpty()) {
    state_.selectedNodeId.set(std::nullopt);
  } else {
    state_.selectedNodeId.set(kept.front());
    state_.selectedConnectionId.set(std::nullopt);
  }
  update({kCanvas, kProperty});
}

void BlueprintController::startCanvasSelection(QPointF point) {
  state_.selectionStart.set(point);
  state_.selectionRect.set(QRectF(point, QSizeF(0, 0)));
}

void BlueprintController::updateCanvasSelection(QPointF point) {
  const std::optional<QPointF> start = state_.selectionStart.current();
  if (!start) return;
  state_.selectionRect.set(QRectF(*start, point));
}

void BlueprintController::finishCanvasSelection() {
  const std::optional<QRectF> band = state_.selectionRect.current();
  clearCanvasSelection();
  if (!band) return;
  const QRectF rect = band->normalized();
  if (rect.width() >= kMinSelectionSide || rect.height() >= kMinSelectionSide) selectNodesInRect(rect);
}

void BlueprintController::clearCanvasSelection() {
  state_.selectionRect.set(std::nullopt);
  state_.selectionStart.set(std::nullopt);
}

void BlueprintController::selectNodesInRect(const QRectF& rect) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;
  const QRectF band = rect.normalized();
  QStringList hit;
  // Every node counts, also those of collapsed or not entered groups; the
  // box is the one the canvas draws.
  for (const BlueprintNodePtr& node : document->nodes()) {
    const QRectF box = resolveCanvasNodeRect(*node);
    if (box.right() > band.left() && band.right() > box.left() && box.bottom() > band.top() &&
        band.bottom() > box.top()) {
      hit.append(node->id());
    }
  }
  setSelectedNodes(hit);
}

BlueprintNodePtr BlueprintController::selectedNode() const {
  const std::optional<QString> id = state_.selectedNodeId.current();
  return id ? nodeById(*id) : nullptr;
}

bool BlueprintController::cutSelectedNodes() {
  if (!copySelectedNodes()) return false;
  const BlueprintDocumentPtr before = activeBlueprintSource();
  const size_t countBefore = before ? before->nodes().size() : 0;
  removeSelectedNodes();
  const BlueprintDocumentPtr after = activeBlueprintSource();
  // A refused removal (a protected package) is no cut.
  if (!after || after == before || after->nodes().size() >= countBefore) return false;
  appendLog(QStringLiteral("INFO"), tr(QStringLiteral("blueprint_cut_selected_nodes_log")));
  return true;
}

// ---- Pan and zoom -----------------------------------------------------------------

void BlueprintController::panCanvas(QPointF delta) {
  if (delta.isNull()) return;
  addPendingCanvasPanDelta(delta);
  flushAtNextFrame(canvasPanFlushScheduled_, &BlueprintController::flushPendingCanvasPanOffset);
}

void BlueprintController::zoomCanvasAt(QPointF focal, double requestedZoom) {
  commitCanvasPanOffset();
  if (std::isnan(requestedZoom)) return;
  const double oldZoom = state_.zoom.current();
  const double newZoom = std::clamp(requestedZoom, kBlueprintMinZoom, kBlueprintMaxZoom);
  if (std::abs(newZoom - oldZoom) <= kIgnoredZoomChange || !(oldZoom > 0)) return;
  const QPointF offset = canvasOffsetNotifier_.current();
  const QPointF next = focal - (focal - offset) / oldZoom * newZoom;
  state_.zoom.set(newZoom);
  setCanvasOffset(next);
}

}  // namespace kw
