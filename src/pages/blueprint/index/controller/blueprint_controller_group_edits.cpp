// Creating, resizing, collapsing, entering and leaving canvas groups.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_app/models/blueprint_set_document_metadata_command.h"
#include "common/i18n/translation.h"
#include "pages/blueprint/index/graph/blueprint_canvas_group_edits.h"
#include "pages/blueprint/index/graph/blueprint_timed_ids.h"

#include <algorithm>

namespace kw {
namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kWarn = QStringLiteral("WARN");

// Strict overlap, or the box's centre inside the rectangle.
bool touchesRect(const QRectF& box, const QRectF& r) {
  const bool overlaps =
      r.right() > box.left() && box.right() > r.left() && r.bottom() > box.top() && box.bottom() > r.top();
  const QPointF c = box.center();
  return overlaps || (c.x() >= r.left() && c.x() <= r.right() && c.y() >= r.top() && c.y() <= r.bottom());
}

}  // namespace

// ---- Creating --------------------------------------------------------------------

BlueprintCanvasGroup BlueprintController::newCanvasGroup(const BlueprintCanvasGroupList& existing) const {
  BlueprintCanvasGroup group;
  group.id = freshTimedId(u"group_", [&](const QString& id) {
    return std::any_of(existing.begin(), existing.end(), [&](const BlueprintCanvasGroup& g) { return g.id == id; });
  });
  const auto count = static_cast<qsizetype>(existing.size());
  group.title = tr(QStringLiteral("block")) + QLatin1Char(' ') + QString::number(count + 1);
  group.color = blueprintCanvasGroupPaletteColor(count);
  return group;
}

bool BlueprintController::appendCanvasGroup(const BlueprintDocumentPtr& document,
                                            const BlueprintCanvasGroupList& existing,
                                            const BlueprintCanvasGroup& group) {
  BlueprintCanvasGroupList groups = existing;
  groups.push_back(group);
  const auto command = std::make_shared<const BlueprintSetDocumentMetadataCommand>(
      buildMetadataWithCanvasGroups(*document, groups), tr(QStringLiteral("create_background_board_command_label")));
  if (!executeGraphCommand(command)) return false;
  selectCanvasGroup(group.id);
  return true;
}

bool BlueprintController::createCanvasGroupFromSelection() {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return false;
  const QStringList targets = resolveClipboardTargetNodeIds(document);
  if (targets.isEmpty()) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_create_background_board_select_node_first_log")));
    return false;
  }
  // Members in document order, so the stored list does not depend on hashing.
  QStringList members;
  for (const BlueprintNodePtr& node : document->nodes()) {
    if (targets.contains(node->id())) members.append(node->id());
  }
  const BlueprintCanvasGroupListPtr existing = canvasGroupsForDocument(document);
  BlueprintCanvasGroup group = newCanvasGroup(*existing);
  group.nodeIds = members;
  group.collapsed = true;
  group.composite = true;
  if (!appendCanvasGroup(document, *existing, group)) return false;
  enterCanvasGroup(group.id);
  appendLog(kInfo, tr(QStringLiteral("blueprint_created_background_board_log"), {{QStringLiteral("title"), group.title}}));
  return true;
}

bool BlueprintController::createCanvasGroupFromRect(QRectF rect) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return false;
  const QRectF r = rect.normalized();
  const QSet<QString> scope = currentCompositeScopeNodeIds();
  const bool scoped = activeCompositeGroup().has_value();
  QStringList members;
  std::optional<QRectF> united;
  for (const BlueprintNodePtr& node : document->nodes()) {
    if (scoped && !scope.contains(node->id())) continue;
    const QRectF box = resolveCanvasNodeRect(*node);
    if (!touchesRect(box, r)) continue;
    members.append(node->id());
    united = united ? united->united(box) : box;
  }
  const BlueprintCanvasGroupListPtr existing = canvasGroupsForDocument(document);
  BlueprintCanvasGroup group = newCanvasGroup(*existing);
  group.nodeIds = members;
  if (united) {
    group.paddingLeft = std::max(united->left() - r.left(), 0.0);
    group.paddingTop = std::max(united->top() - r.top(), 0.0);
    group.paddingRight = std::max(r.right() - united->right(), 0.0);
    group.paddingBottom = std::max(r.bottom() - united->bottom(), 0.0);
  }
  group.frameLeft = r.left();
  group.frameTop = r.top();
  group.frameWidth = r.width();
  group.frameHeight = r.height();
  if (!appendCanvasGroup(document, *existing, group)) return false;
  appendLog(kInfo, tr(QStringLiteral("blueprint_created_background_board_log"), {{QStringLiteral("title"), group.title}}));
  return true;
}

// ---- Drawing a group ---------------------------------------------------------------

void BlueprintController::startCanvasGroupCreateDrag(QPointF point) {
  if (!state_.isCanvasGroupCreateMode.current()) return;
  state_.canvasGroupCreateStart.set(point);
  state_.canvasGroupCreateRect.set(QRectF(point, QSizeF(0, 0)));
  update({kCanvas});
}

void BlueprintController::updateCanvasGroupCreateDrag(QPointF point) {
  if (!state_.isCanvasGroupCreateMode.current()) return;
  const std::optional<QPointF> start = state_.canvasGroupCreateStart.current();
  if (!start) return;
  state_.canvasGroupCreateRect.set(QRectF(*start, point).normalized());
  update({kCanvas});
}

bool BlueprintController::finishCanvasGroupCreateDrag() {
  if (!state_.isCanvasGroupCreateMode.current()) return false;
  const std::optional<QRectF> rect = state_.canvasGroupCreateRect.current();
  clearCanvasGroupCreateDragPreview();
  if (!rect || rect->width() < kBlueprintCanvasGroupMinCreateSize ||
      rect->height() < kBlueprintCanvasGroupMinCreateSize) {
    return false;
  }
  cancelCanvasGroupCreateMode();
  const bool created = createCanvasGroupFromRect(*rect);
  if (!created) startCanvasGroupCreateMode();
  return created;
}

void BlueprintController::clearCanvasGroupCreateDragPreview() {
  state_.canvasGroupCreateStart.set(std::nullopt);
  state_.canvasGroupCreateRect.set(std::nullopt);
  update({kCanvas});
}

// ---- Changing a group ----------------------------------------------------------------

bool BlueprintController::updateCanvasGroup(const QString& groupId, BlueprintCanvasGroup::Changes changes) {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return false;
  const BlueprintCanvasGroupListPtr groups = canvasGroupsForDocument(document);
  const auto found = std::find_if(groups->begin(), groups->end(),
                                  [&](const BlueprintCanvasGroup& group) { return group.id == groupId; });
  if (found == groups->end()) return false;
  // Membership changes only with drags and additions.
  changes.nodeIds.reset();
  if (!changes.collapsed && found->composite && changes.composite != true) changes.collapsed = false;
  const BlueprintCanvasGroup changed = found->copyWith(changes);
  if (changed.toJson() == found->toJson()) return false;

  BlueprintCanvasGroupList next = *groups;
  next[static_cast<size_t>(found - groups->begin())] = changed;
  const auto command = std::make_shared<const BlueprintSetDocumentMetadataCommand>(
      buildMetadataWithCanvasGroups(*document, next), tr(QStringLiteral("update_background_board_command_label")));
  if (!executeGraphCommand(command)) return false;
  const std::optional<BlueprintCanvasGroup> after = canvasGroupById(groupId);
  if (after && !after->composite) {
    QStringList scope = state_.canvasGroupScopeStack.current();
    if (scope.removeAll(groupId) > 0) state_.canvasGroupScopeStack.set(scope);
  }
  update({kCanvas, kProperty});
  return true;
}

bool BlueprintController::toggleCanvasGroupCollapsed(const QString& groupId) {
  const std::optional<BlueprintCanvasGroup> group = canvasGroupById(groupId);
  if (!group) return false;
  return updateCanvasGroup(groupId, {.collapsed = !group->collapsed});
}

// ---- Resizing --------------------------------------------------------------------------

void BlueprintController::startCanvasGroupResize(const QString& groupId, BlueprintCanvasGroupResizeHandle handle) {
  const std::optional<BlueprintCanvasGroup> group = canvasGroupById(groupId);
  if (!group || group->collapsed) return;
  state_.resizingCanvasGroupId.set(group->id);
  state_.canvasGroupResizeHandle.set(handle);
  state_.canvasGroupResizeEdges.set(blueprintCanvasGroupResizeStartEdges(*group));
  update({kCanvas});
}

void BlueprintController::updateCanvasGroupResize(QPointF delta) {
  const std::optional<QString> id = state_.resizingCanvasGroupId.current();
  const std::optional<BlueprintCanvasGroupResizeHandle> handle = state_.canvasGroupResizeHandle.current();
  if (!id || !handle || delta.isNull()) return;
  const std::optional<BlueprintCanvasGroup> group = canvasGroupById(*id);
  if (!group) return;
  state_.canvasGroupResizeEdges.set(
      resizedBlueprintCanvasGroupEdges(state_.canvasGroupResizeEdges.current(), *handle, delta, group->frameRect()));
  update({kCanvas});
}

void BlueprintController::commitCanvasGroupResize() {
  const std::optional<QString> id = state_.resizingCanvasGroupId.current();
  const QHash<QString, double> edges = state_.canvasGroupResizeEdges.current();
  clearCanvasGroupResizeState();
  update({kCanvas});
  if (!id || edges.isEmpty()) return;
  const std::optional<BlueprintCanvasGroup> group = canvasGroupById(*id);
  const std::optional<QRectF> frame = group ? group->frameRect() : std::nullopt;
  const QString& kLeft = kBlueprintCanvasGroupEdgeLeft;
  const QString& kTop = kBlueprintCanvasGroupEdgeTop;
  const QString& kRight = kBlueprintCanvasGroupEdgeRight;
  const QString& kBottom = kBlueprintCanvasGroupEdgeBottom;
  if (frame) {
    const double left = edges.value(kLeft, frame->left());
    const double top = edges.value(kTop, frame->top());
    const double right = edges.value(kRight, frame->right());
    const double bottom = edges.value(kBottom, frame->bottom());
    updateCanvasGroup(*id, {.frameLeft = left,
                            .frameTop = top,
                            .frameWidth = std::max(right - left, kBlueprintCanvasGroupMinFrameSize),
                            .frameHeight = std::max(bottom - top, kBlueprintCanvasGroupMinFrameSize)});
    return;
  }
  const auto padding = [&](const QString& key) {
    return edges.contains(key) ? std::optional<double>(edges.value(key)) : std::nullopt;
  };
  updateCanvasGroup(*id, {.paddingLeft = padding(kLeft),
                          .paddingTop = padding(kTop),
                          .paddingRight = padding(kRight),
                          .paddingBottom = padding(kBottom)});
}

void BlueprintController::cancelCanvasGroupResize() {
  clearCanvasGroupResizeState();
  update({kCanvas});
}

// ---- Selecting, entering and leaving -----------------------------------------------------

void BlueprintController::selectCanvasGroup(const QString& groupId) {
  clearPendingConnectionState();
  clearRewiringConnectionState();
  state_.selectedCanvasGroupId.set(groupId);
  state_.selectedNodeId.set(std::nullopt);
  state_.selectedNodeIds.set({});
  state_.selectedConnectionId.set(std::nullopt);
  update({kCanvas, kProperty});
}

std::optional<BlueprintCanvasGroup> BlueprintController::selectedCanvasGroup() const {
  const std::optional<QString> id = state_.selectedCanvasGroupId.current();
  return id ? canvasGroupById(*id) : std::nullopt;
}

void BlueprintController::enterCanvasGroup(const QString& groupId) {
  const std::optional<BlueprintCanvasGroup> group = canvasGroupById(groupId);
  if (!group || !group->composite) return;
  QStringList scope = state_.canvasGroupScopeStack.current();
  if (!scope.isEmpty() && scope.last() == group->id) return;
  scope.append(group->id);
  state_.canvasGroupScopeStack.set(scope);
  selectCanvasGroup(group->id);
  appendLog(kInfo, tr(QStringLiteral("blueprint_enter_group_node_log"), {{QStringLiteral("title"), group->title}}));
}

void BlueprintController::exitAllCanvasGroupViews() {
  if (state_.canvasGroupScopeStack.current().isEmpty()) return;
  state_.canvasGroupScopeStack.set({});
  state_.selectedConnectionId.set(std::nullopt);
  state_.selectedNodeId.set(std::nullopt);
  state_.selectedNodeIds.set({});
  state_.selectedCanvasGroupId.set(std::nullopt);
  update({kCanvas, kProperty});
}

bool BlueprintController::encapsulateSelectionAsComposite() {
  if (const std::optional<BlueprintCanvasGroup> group = selectedCanvasGroup()) {
    const bool changed = updateCanvasGroup(group->id, {.collapsed = true, .composite = true});
    if (changed) enterCanvasGroup(group->id);
    return changed;
  }
  return createCanvasGroupFromSelection();
}

}  // namespace kw
