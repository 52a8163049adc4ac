#include "pages/blueprint/property_panel/property_panel_controller.h"

namespace kw {

std::optional<BlueprintConnection> PropertyPanelController::selectedConnection() const {
  const std::optional<QString>& id = editor_->state().selectedConnectionId.current();
  if (!id || id->isEmpty()) return std::nullopt;
  return editor_->connectionById(*id);
}

std::optional<BlueprintCanvasGroup> PropertyPanelController::selectedCanvasGroup() const {
  const std::optional<QString>& id = editor_->state().selectedCanvasGroupId.current();
  if (!id || id->isEmpty()) return std::nullopt;
  return editor_->canvasGroupById(*id);
}

BlueprintConnectionList PropertyPanelController::selectedNodeConnections() const {
  const BlueprintNodePtr node = editor_->selectedNode();
  if (!node) return {};
  return editor_->connectionsOfNode(node->id());
}

void PropertyPanelController::removeSelectedCanvasGroup() {
  if (const std::optional<BlueprintCanvasGroup> group = selectedCanvasGroup()) editor_->removeCanvasGroup(group->id);
}

void PropertyPanelController::updateParam(const BlueprintParamSchema& param, const QString& text) {
  const BlueprintNodePtr node = editor_->selectedNode();
  if (!node) return;
  editor_->updateNodeParamFromRaw(node->id(), text, param);
}

bool PropertyPanelController::isProtectedRuntimePackage() const {
  const BlueprintDocumentPtr document = editor_->activeBlueprintSource();
  return document && BlueprintController::isProtectedRuntimeDocument(*document);
}

}  // namespace kw
