// Tabs, creation, import and save.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {

std::vector<BlueprintDocumentPtr> BlueprintController::openedBlueprints() const { return {}; }
void BlueprintController::openBlueprintTab(const QString&) {}
QCoro::Task<void> BlueprintController::openBlueprintTabWithLoading(QString, QString) { co_return; }
QCoro::Task<void> BlueprintController::closeBlueprintTab(QString, QObject*) { co_return; }
QCoro::Task<void> BlueprintController::closeAllBlueprintTabs(QObject*) { co_return; }
QCoro::Task<void> BlueprintController::closeRightBlueprintTabs(QString, QObject*) { co_return; }
QCoro::Task<void> BlueprintController::closeOtherBlueprintTabs(QString, QObject*) { co_return; }
QCoro::Task<void> BlueprintController::createBlueprintWithLoading(QString, QString, std::optional<BlueprintTemplate>) {
  co_return;
}
QCoro::Task<void> BlueprintController::createBlueprint(QString, std::optional<BlueprintTemplate>) { co_return; }
QCoro::Task<void> BlueprintController::importBlueprint(QObject*) { co_return; }
QCoro::Task<bool> BlueprintController::saveActiveBlueprintToDisk() { co_return false; }
QCoro::Task<bool> BlueprintController::saveBlueprintToDisk(QString) { co_return false; }
void BlueprintController::showAlertSafely(const QString&, AppAlertType, QObject*) {}
QCoro::Task<bool> BlueprintController::handleBlueprintCloseBeforeRemove(QString, QObject*) { co_return true; }
BlueprintDocumentPtr BlueprintController::ensureUniqueBlueprintId(const BlueprintDocumentPtr& document) const {
  return document;
}
QString BlueprintController::generateBlueprintProjectName(qint64 ms) {
  return QStringLiteral("Blueprint_") + QString::number(ms);
}
QCoro::Task<void> BlueprintController::runWithBlueprintLoading(QString, std::function<QCoro::Task<void>()> action) {
  co_await action();
}

}  // namespace kw
