// Graph edits through undoable commands, the node clipboard, undo and redo.
#include "pages/blueprint/index/blueprint_controller.h"

#include "blueprint_core/models/blueprint_node_catalog.h"

namespace kw {

bool BlueprintController::executeGraphCommand(const BlueprintGraphEditCommandPtr&) { return false; }
void BlueprintController::replaceDocument(BlueprintDocumentPtr, bool) {}
void BlueprintController::undoGraphEdit() {}
void BlueprintController::redoGraphEdit() {}
void BlueprintController::addNodeFromSchema(const BlueprintNodeSchema&, QPointF) {}
void BlueprintController::selectNode(const std::optional<QString>&) {}
bool BlueprintController::copySelectedNodes() { return false; }
bool BlueprintController::pasteClipboardNodes() { return false; }
void BlueprintController::removeSelectedNodes() {}
void BlueprintController::removeConnection(const QString&) {}
void BlueprintController::removeCanvasGroup(const QString&) {}
void BlueprintController::removeCurrentSelection() {}
bool BlueprintController::removeMathExpressionVariable(const QString&, const QString&) { return false; }
BlueprintNodePtr BlueprintController::nodeById(const QString& nodeId) const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return nullptr;
  for (const BlueprintNodePtr& node : document->nodes()) {
    if (node->id() == nodeId) return node;
  }
  return nullptr;
}

std::optional<BlueprintConnection> BlueprintController::connectionById(const QString& connectionId) const {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return std::nullopt;
  for (const BlueprintConnection& connection : document->connections()) {
    if (connection.id == connectionId) return connection;
  }
  return std::nullopt;
}

BlueprintNodeSchemaPtr BlueprintController::schemaByNodeId(const QString& nodeId) const {
  trackBlueprintLocaleForSchemaReads();
  const BlueprintNodePtr node = nodeById(nodeId);
  return node ? catalog_->schemaForNode(*node) : nullptr;
}

BlueprintNodeSchemaList BlueprintController::nodeSchemas() const {
  trackBlueprintLocaleForSchemaReads();
  const auto schemas = catalog_->schemas();
  return schemas ? *schemas : BlueprintNodeSchemaList{};
}
BlueprintGraphEditCommandPtr BlueprintController::wrapNodeAddCommandForCurrentScope(
    const BlueprintGraphEditCommandPtr& command, const BlueprintDocumentPtr&, const QStringList&) const {
  return command;
}
QStringList BlueprintController::resolveClipboardTargetNodeIds(const BlueprintDocument&) const { return {}; }
void BlueprintController::trackBlueprintLocaleForSchemaReads() const {}

}  // namespace kw
