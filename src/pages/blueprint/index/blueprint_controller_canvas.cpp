// The canvas viewport, node geometry and canvas groups.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {

void BlueprintController::setCanvasZoom(double) {}
void BlueprintController::zoomIn() {}
void BlueprintController::zoomOut() {}
void BlueprintController::resetZoom() {}
void BlueprintController::setCanvasOffset(QPointF) {}
QPointF BlueprintController::commitCanvasPanOffset() { return canvasOffsetNotifier_.current(); }
void BlueprintController::flushPendingCanvasPanOffset() {}
void BlueprintController::updateCanvasViewportSize(QSizeF) {}
void BlueprintController::resetCanvasViewportForBlueprint(const std::optional<QString>&) {}
bool BlueprintController::centerCanvasOnDocument(const BlueprintDocument&) { return false; }
QPointF BlueprintController::resolveBlueprintContentCenter(const BlueprintDocument&) const { return {}; }
std::optional<QRectF> BlueprintController::resolveBlueprintContentBounds(const BlueprintDocument&) const {
  return std::nullopt;
}
QRectF BlueprintController::resolveCanvasNodeRect(const BlueprintNodeInstance&) const { return {}; }
QPointF BlueprintController::resolveCurrentCanvasCenter() const { return {120, 120}; }
QPointF BlueprintController::resolveDefaultPasteAnchor() const { return resolveCurrentCanvasCenter(); }
std::vector<BlueprintCanvasGroup> BlueprintController::canvasGroupsForDocument(const BlueprintDocumentPtr&) const {
  return {};
}
std::optional<BlueprintCanvasGroup> BlueprintController::canvasGroupById(const QString&,
                                                                         const BlueprintDocumentPtr&) const {
  return std::nullopt;
}
BlueprintDocumentPtr BlueprintController::normalizeDocumentCanvasGroups(const BlueprintDocumentPtr& document) const {
  return document;
}
Value BlueprintController::buildMetadataWithCanvasGroups(const BlueprintDocument& document,
                                                         const std::vector<BlueprintCanvasGroup>&) const {
  return document.metadata().shallowCopy();
}
std::optional<BlueprintCanvasGroup> BlueprintController::activeCompositeGroup() const { return std::nullopt; }
QSet<QString> BlueprintController::currentCompositeScopeNodeIds() const { return {}; }
QSet<QString> BlueprintController::selectedGroupNodeIds(const BlueprintDocumentPtr&) const { return {}; }
bool BlueprintController::isGroupVisibleInCurrentScope(const BlueprintCanvasGroup&) const { return true; }
void BlueprintController::exitCanvasGroupView() {}
void BlueprintController::toggleCanvasGroupCreateMode() {}
void BlueprintController::startCanvasGroupCreateMode() {}
void BlueprintController::cancelCanvasGroupCreateMode() {}
void BlueprintController::clearCanvasGroupResizeState() {}
void BlueprintController::setConnectionDisplayMode(BlueprintConnectionDisplayMode) {}

}  // namespace kw
