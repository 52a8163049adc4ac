// The canvas viewport, node geometry and canvas groups.
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "common/i18n/translation.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr double kZoomStep = 0.1;
// Where new content goes while the canvas has not reported its size.
constexpr QPointF kCanvasCenterWithoutViewport{120, 120};
constexpr QPointF kRepeatedPasteShift{24, 24};
// View pixels kept clear around a blueprint fitted to the view.
constexpr double kCanvasFitMargin = 40;

bool isFiniteRect(const QRectF& rect) {
  return std::isfinite(rect.left()) && std::isfinite(rect.top()) && std::isfinite(rect.right()) &&
         std::isfinite(rect.bottom());
}

}  // namespace

// ---- Zoom and pan ------------------------------------------------------------

void BlueprintController::setCanvasZoom(double zoom) {
  commitCanvasPanOffset();
  if (std::isnan(zoom)) return;
  state_.zoom.set(std::clamp(zoom, kBlueprintMinZoom, kBlueprintMaxZoom));
}

void BlueprintController::zoomIn() { setCanvasZoom(state_.zoom.current() + kZoomStep); }

void BlueprintController::zoomOut() { setCanvasZoom(state_.zoom.current() - kZoomStep); }

void BlueprintController::resetZoom() {
  setCanvasZoom(1.0);
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (document && centerCanvasOnDocument(*document)) return;
  setCanvasOffset({});
}

void BlueprintController::setCanvasOffset(QPointF offset) {
  pendingCanvasPanDelta_ = {};
  canvasOffsetNotifier_.set(offset);
  state_.canvasOffset.set(offset);
}

void BlueprintController::flushPendingCanvasPanOffset() {
  if (pendingCanvasPanDelta_.isNull()) return;
  canvasOffsetNotifier_.set(canvasOffsetNotifier_.current() + pendingCanvasPanDelta_);
  pendingCanvasPanDelta_ = {};
}

QPointF BlueprintController::commitCanvasPanOffset() {
  flushPendingCanvasPanOffset();
  const QPointF live = canvasOffsetNotifier_.current();
  state_.canvasOffset.set(live);
  return live;
}

// ---- Viewport size and centring ------------------------------------------------

void BlueprintController::updateCanvasViewportSize(QSizeF size) {
  if (!(size.width() > 0) || !(size.height() > 0)) return;
  state_.canvasViewportSize.set(size);
  if (!pendingCenterBlueprintId_) return;
  const QString blueprintId = *pendingCenterBlueprintId_;
  if (state_.activeBlueprintId.current() != blueprintId) {
    pendingCenterBlueprintId_.reset();
    return;
  }
  // A document still loading keeps the request for the next size.
  const BlueprintDocumentPtr document = blueprintById(blueprintId);
  if (document && fitCanvasToDocument(*document)) pendingCenterBlueprintId_.reset();
}

void BlueprintController::resetCanvasViewportForBlueprint(const std::optional<QString>& blueprintId) {
  pendingCenterBlueprintId_.reset();
  pendingCanvasPanDelta_ = {};
  state_.zoom.set(1.0);
  const BlueprintDocumentPtr document = blueprintId ? blueprintById(*blueprintId) : nullptr;
  if (!document) {
    setCanvasOffset({});
    return;
  }
  if (!fitCanvasToDocument(*document)) pendingCenterBlueprintId_ = *blueprintId;
}

bool BlueprintController::fitCanvasToDocument(const BlueprintDocument& document) {
  const QSizeF size = state_.canvasViewportSize.current();
  if (!(size.width() > 0) || !(size.height() > 0)) return false;
  const std::optional<QRectF> bounds = resolveBlueprintContentBounds(document);
  const bool sized = bounds && isFiniteRect(*bounds) && bounds->width() > 0 && bounds->height() > 0;
  const double room = 2 * kCanvasFitMargin;
  double zoom = 1.0;
  if (sized) zoom = std::min({1.0, (size.width() - room) / bounds->width(), (size.height() - room) / bounds->height()});
  zoom = std::clamp(zoom, kBlueprintMinZoom, kBlueprintMaxZoom);
  state_.zoom.set(zoom);
  if (!centerCanvasOnDocument(document)) return false;
  if (!sized) return true;
  // Still too big at the least zoom: the side where the flow starts (left,
  // top) stays in view, the rest is a pan away.
  QPointF offset = state_.canvasOffset.current();
  if (bounds->width() * zoom > size.width() - room) offset.setX(kCanvasFitMargin - bounds->left() * zoom);
  if (bounds->height() * zoom > size.height() - room) offset.setY(kCanvasFitMargin - bounds->top() * zoom);
  setCanvasOffset(offset);
  return true;
}

bool BlueprintController::centerCanvasOnDocument(const BlueprintDocument& document) {
  const QSizeF size = state_.canvasViewportSize.current();
  const double zoom = state_.zoom.current();
  if (!(size.width() > 0) || !(size.height() > 0) || !(zoom > 0)) return false;
  const QPointF center = resolveBlueprintContentCenter(document);
  setCanvasOffset({size.width() / 2 - center.x() * zoom, size.height() / 2 - center.y() * zoom});
  return true;
}

QPointF BlueprintController::resolveBlueprintContentCenter(const BlueprintDocument& document) const {
  const std::optional<QRectF> bounds = resolveBlueprintContentBounds(document);
  return bounds && isFiniteRect(*bounds) ? bounds->center() : QPointF();
}

std::optional<QRectF> BlueprintController::resolveBlueprintContentBounds(const BlueprintDocument& document) const {
  std::optional<QRectF> bounds;
  const auto include = [&](const QRectF& rect) { bounds = bounds ? bounds->united(rect) : rect; };
  for (const BlueprintNodePtr& node : document.nodes()) include(resolveCanvasNodeRect(*node));
  // Held by name: a range over *f() keeps the list, not the pointer that owns it.
  const auto groups = deriveBlueprintCanvasGroups(document, *catalog_);
  for (const BlueprintCanvasGroup& group : *groups) {
    if (const std::optional<QRectF> frame = group.frameRect()) include(*frame);
  }
  return bounds;
}

QRectF BlueprintController::resolveCanvasNodeRect(const BlueprintNodeInstance& node) const {
  return blueprintCanvasNodeRect(node, *catalog_);
}

QPointF BlueprintController::resolveCurrentCanvasCenter() const {
  const QSizeF size = state_.canvasViewportSize.current();
  const double zoom = state_.zoom.current();
  if (!(size.width() > 0) || !(size.height() > 0) || !(zoom > 0)) return kCanvasCenterWithoutViewport;
  const QPointF offset = canvasOffsetNotifier_.current();
  return {(size.width() / 2 - offset.x()) / zoom, (size.height() / 2 - offset.y()) / zoom};
}

QPointF BlueprintController::resolveDefaultPasteAnchor() const {
  const QPointF center = resolveCurrentCanvasCenter();
  // Pasting again without moving the view shifts the copy off the last one.
  if (lastPasteAnchor_ && QLineF(*lastPasteAnchor_, center).length() <= 1) {
    return *lastPasteAnchor_ + kRepeatedPasteShift;
  }
  return center;
}

// ---- Canvas groups ---------------------------------------------------------------

BlueprintCanvasGroupListPtr BlueprintController::canvasGroupsForDocument(const BlueprintDocumentPtr& document) const {
  if (!document) return emptyBlueprintCanvasGroupList();
  return deriveBlueprintCanvasGroups(*document, *catalog_);
}

std::optional<BlueprintCanvasGroup> BlueprintController::canvasGroupById(const QString& groupId,
                                                                         const BlueprintDocumentPtr& document) const {
  const QString id = groupId.trimmed();
  if (id.isEmpty()) return std::nullopt;
  const BlueprintCanvasGroupListPtr groups = canvasGroupsForDocument(document ? document : activeBlueprintSource());
  for (const BlueprintCanvasGroup& group : *groups) {
    if (group.id == id) return group;
  }
  return std::nullopt;
}

BlueprintDocumentPtr BlueprintController::normalizeDocumentCanvasGroups(const BlueprintDocumentPtr& document) const {
  return normalizeBlueprintCanvasGroups(document, *catalog_);
}

Value BlueprintController::buildMetadataWithCanvasGroups(const BlueprintDocument& document,
                                                         const std::vector<BlueprintCanvasGroup>& groups) const {
  return blueprintMetadataWithCanvasGroups(document.metadata(), groups);
}

std::optional<BlueprintCanvasGroup> BlueprintController::activeCompositeGroup() const {
  const QStringList& scope = state_.canvasGroupScopeStack.current();
  if (scope.isEmpty()) return std::nullopt;
  return canvasGroupById(scope.last());
}

QSet<QString> BlueprintController::currentCompositeScopeNodeIds() const {
  const std::optional<BlueprintCanvasGroup> composite = activeCompositeGroup();
  if (!composite) return {};
  return QSet<QString>(composite->nodeIds.begin(), composite->nodeIds.end());
}

QSet<QString> BlueprintController::selectedGroupNodeIds(const BlueprintDocumentPtr& document) const {
  const std::optional<QString> selected = state_.selectedCanvasGroupId.current();
  if (!selected || !document) return {};
  const std::optional<BlueprintCanvasGroup> group = canvasGroupById(*selected, document);
  if (!group) return {};
  return QSet<QString>(group->nodeIds.begin(), group->nodeIds.end());
}

bool BlueprintController::isGroupVisibleInCurrentScope(const BlueprintCanvasGroup& group) const {
  const std::optional<BlueprintCanvasGroup> composite = activeCompositeGroup();
  const QSet<QString> scope = composite ? QSet<QString>(composite->nodeIds.begin(), composite->nodeIds.end())
                                        : QSet<QString>();
  return isBlueprintCanvasGroupVisibleInScope(group, scope, composite);
}

void BlueprintController::exitCanvasGroupView() {
  QStringList scope = state_.canvasGroupScopeStack.current();
  if (scope.isEmpty()) return;
  scope.removeLast();
  state_.canvasGroupScopeStack.set(scope);
  state_.selectedConnectionId.set(std::nullopt);
  state_.selectedNodeId.set(std::nullopt);
  state_.selectedNodeIds.set({});
  const std::optional<BlueprintCanvasGroup> entered = activeCompositeGroup();
  state_.selectedCanvasGroupId.set(entered ? std::optional<QString>(entered->id) : std::nullopt);
  if (entered) {
    appendLog(QStringLiteral("INFO"),
              tr(QStringLiteral("blueprint_returned_group_node_log"), {{QStringLiteral("title"), entered->title}}));
  } else {
    appendLog(QStringLiteral("INFO"), tr(QStringLiteral("blueprint_returned_main_execution_graph_log")));
  }
  update({kCanvas, kProperty});
}

// ---- Group-create mode, resize state, display mode ------------------------------

void BlueprintController::toggleCanvasGroupCreateMode() {
  if (state_.isCanvasGroupCreateMode.current()) {
    cancelCanvasGroupCreateMode();
  } else {
    startCanvasGroupCreateMode();
  }
}

void BlueprintController::startCanvasGroupCreateMode() {
  state_.isCanvasGroupCreateMode.set(true);
  state_.canvasGroupCreateStart.set(std::nullopt);
  state_.canvasGroupCreateRect.set(std::nullopt);
  update({kCanvas});
}

void BlueprintController::cancelCanvasGroupCreateMode() {
  state_.isCanvasGroupCreateMode.set(false);
  state_.canvasGroupCreateStart.set(std::nullopt);
  state_.canvasGroupCreateRect.set(std::nullopt);
  update({kCanvas});
}

void BlueprintController::clearCanvasGroupResizeState() {
  state_.resizingCanvasGroupId.set(std::nullopt);
  state_.canvasGroupResizeHandle.set(std::nullopt);
  state_.canvasGroupResizeEdges.set({});
}

void BlueprintController::setConnectionDisplayMode(BlueprintConnectionDisplayMode mode) {
  if (state_.connectionDisplayMode.current() == mode) return;
  state_.connectionDisplayMode.set(mode);
  update({kCanvas});
}

}  // namespace kw
