// Blueprint file operations: export, rename and delete.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {

namespace {

QCoro::Task<void> notAvailable() {
  auto shown = AppAlertDialog::show(nullptr, QStringLiteral("window_not_available_yet"), AppAlertType::warning);
  co_await shown;
}

}  // namespace

bool BlueprintController::canExportBlueprint(const QString&) const { return false; }

QCoro::Task<void> BlueprintController::exportBlueprint(QString) {
  auto notice = notAvailable();
  co_await notice;
}

QCoro::Task<void> BlueprintController::renameBlueprint(QString, QString) {
  auto notice = notAvailable();
  co_await notice;
}

QCoro::Task<void> BlueprintController::deleteBlueprint(QString) {
  auto notice = notAvailable();
  co_await notice;
}

}  // namespace kw
