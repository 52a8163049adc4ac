#include "pages/main/controllers/blueprint_controller.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"

namespace kw {

namespace {

// The editor is not built yet: the user hears so, and nothing is done.
QCoro::Task<void> notAvailable() {
  auto shown = AppAlertDialog::show(nullptr, QStringLiteral("window_not_available_yet"), AppAlertType::warning);
  co_await shown;
}

// The same, answering that nothing was done.
QCoro::Task<bool> notAvailableAnswer() {
  auto notice = notAvailable();
  co_await notice;
  co_return false;
}

}  // namespace

QCoro::Task<void> BlueprintController::ensureBlueprintWorkspaceLoaded(bool) { co_return; }

QString BlueprintController::blueprintDisplayName(const BlueprintDocument& document) const {
  const QString display = document.metadata().value(QStringLiteral("displayName")).toString().trimmed();
  if (!display.isEmpty()) return display;
  const QString name = document.name().trimmed();
  return name.isEmpty() ? tr(QStringLiteral("untitled_blueprint_name")) : name;
}

BlueprintDocumentPtr BlueprintController::blueprintById(const QString&) const { return nullptr; }

bool BlueprintController::canExportBlueprint(const QString&) const { return false; }

QCoro::Task<void> BlueprintController::exportBlueprint(QString) {
  auto notice = notAvailable();
  co_await notice;
}

QCoro::Task<void> BlueprintController::importBlueprint() {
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

void BlueprintController::openBlueprintTab(const QString&) {}

QCoro::Task<bool> BlueprintController::validateBacktestLaunchCompile() {
  auto answer = notAvailableAnswer();
  co_return co_await answer;
}

QCoro::Task<bool> BlueprintController::validateBlueprintTradeMountCompile(QString) {
  auto answer = notAvailableAnswer();
  co_return co_await answer;
}

QString BlueprintController::activeExecutionInterval() const { return {}; }
QString BlueprintController::activeExecutionMarketType() const { return {}; }
QString BlueprintController::activeExecutionContractMode() const { return {}; }
double BlueprintController::activeExecutionInitialCapital() const { return 0; }
double BlueprintController::activeExecutionMargin() const { return 0; }
double BlueprintController::activeExecutionLeverage() const { return 0; }
QString BlueprintController::backtestChartSymbolFor(const QString&) const { return {}; }

QCoro::Task<bool> BlueprintController::saveTradeMount(BlueprintTradeMount) {
  auto answer = notAvailableAnswer();
  co_return co_await answer;
}

QCoro::Task<bool> BlueprintController::startTradeMount(QString) {
  auto answer = notAvailableAnswer();
  co_return co_await answer;
}

QCoro::Task<void> BlueprintController::stopTradeMount(QString mountId) {
  auto stop = runtimeManager_->stopMount(std::move(mountId));
  co_await stop;
}

QCoro::Task<void> BlueprintController::reloadTradeMountBlueprint(QString) {
  auto notice = notAvailable();
  co_await notice;
}

QCoro::Task<void> BlueprintController::deleteTradeMount(QString) {
  auto notice = notAvailable();
  co_await notice;
}

}  // namespace kw
