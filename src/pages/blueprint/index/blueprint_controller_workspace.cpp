// Workspace files: folders, scan, rescan, writes, dirty marks, protection.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {

QCoro::Task<QString> BlueprintController::ensureBlueprintStorageDir() { co_return QString(); }
QCoro::Task<QString> BlueprintController::ensureBlueprintMarketStorageDir() { co_return QString(); }
QCoro::Task<QString> BlueprintController::ensureBlueprintTemplateStorageDir() { co_return QString(); }
QCoro::Task<void> BlueprintController::refreshBlueprintWorkspaceFromDisk() { co_return; }
QCoro::Task<bool> BlueprintController::persistBlueprintDocument(BlueprintDocumentPtr, bool) { co_return false; }
void BlueprintController::setBlueprintDirty(const QString& blueprintId, bool dirty) {
  if (dirty) {
    dirtyBlueprintIds_.insert(blueprintId);
  } else {
    dirtyBlueprintIds_.remove(blueprintId);
  }
  dirtyRevision_.set(dirtyRevision_.current() + 1);
}
bool BlueprintController::isBlueprintDirty(const QString& blueprintId) const {
  return dirtyBlueprintIds_.contains(blueprintId);
}
bool BlueprintController::isProtectedRuntimeDocument(const BlueprintDocument&) { return false; }
bool BlueprintController::isActiveBlueprintProtectedRuntimePackage() const { return false; }
QString BlueprintController::activeBlueprintProtectedMessage() const { return {}; }
QCoro::Task<BlueprintController::WorkspaceScan> BlueprintController::scanWorkspace(QString) {
  co_return WorkspaceScan{};
}

}  // namespace kw
