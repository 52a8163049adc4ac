#include "pages/blueprint/blueprint_canvas/blueprint_canvas_controller.h"

#include "pages/blueprint/property_panel/property_panel_controller.h"

namespace kw {

void BlueprintCanvasController::activatePropertyPanelForCanvasNode(const std::optional<QString>& nodeId) {
  if (!nodeId || nodeId->trimmed().isEmpty()) return;
  // The panel's controller is optional here: a canvas can live without it.
  auto& registry = ServiceRegistry::instance();
  if (!registry.isRegistered<PropertyPanelController>()) return;
  registry.find<PropertyPanelController>().switchBottomTab(BlueprintPropertyPanelTab::property);
}

void BlueprintCanvasController::selectNode(const std::optional<QString>& nodeId) {
  activatePropertyPanelForCanvasNode(nodeId);
  editor_->selectNode(nodeId);
}

void BlueprintCanvasController::toggleNodeSelection(const QString& nodeId) {
  activatePropertyPanelForCanvasNode(nodeId);
  editor_->toggleNodeSelection(nodeId);
}

void BlueprintCanvasController::addNodeFromDropSchema(const QString& schemaId, QPointF point) {
  for (const auto& schema : editor_->nodeSchemas()) {
    if (schema->id == schemaId) {
      editor_->addNodeFromSchema(*schema, point);
      return;
    }
  }
}

}  // namespace kw
