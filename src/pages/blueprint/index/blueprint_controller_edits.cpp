// Graph edits through undoable commands, the node clipboard, undo and redo.
#include "pages/blueprint/index/blueprint_controller.h"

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
BlueprintNodePtr BlueprintController::nodeById(const QString&) const { return nullptr; }
std::optional<BlueprintConnection> BlueprintController::connectionById(const QString&) const { return std::nullopt; }
BlueprintNodeSchemaPtr BlueprintController::schemaByNodeId(const QString&) const { return nullptr; }
BlueprintNodeSchemaList BlueprintController::nodeSchemas() const { return {}; }
BlueprintGraphEditCommandPtr BlueprintController::wrapNodeAddCommandForCurrentScope(
    const BlueprintGraphEditCommandPtr& command, const BlueprintDocumentPtr&, const QStringList&) const {
  return command;
}
QStringList BlueprintController::resolveClipboardTargetNodeIds(const BlueprintDocument&) const { return {}; }
void BlueprintController::trackBlueprintLocaleForSchemaReads() const {}

}  // namespace kw
