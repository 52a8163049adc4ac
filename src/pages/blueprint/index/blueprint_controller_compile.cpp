// The compile gate and what a run compiles.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {

QCoro::Task<bool> BlueprintController::validateBacktestLaunchCompile(QObject*) { co_return false; }
QCoro::Task<bool> BlueprintController::validateBlueprintTradeMountCompile(QString, QObject*) { co_return false; }
BlueprintCompileResult BlueprintController::compileDocumentForExecution(const BlueprintDocumentPtr&) { return {}; }
std::optional<BlueprintRuntimeBundle> BlueprintController::runtimeBundleFromDocument(const BlueprintDocument&) {
  return std::nullopt;
}
BlueprintDocumentPtr BlueprintController::applyProjectParameterValuesToDocument(
    const BlueprintDocumentPtr& document) const {
  return document;
}
void BlueprintController::appendCompileIssuesToLog(const BlueprintCompileResult&, const QString&) {}
QString BlueprintController::buildBacktestCompileFailureMessage(const BlueprintCompileResult&) { return {}; }
void BlueprintController::syncCompileErrorConnectionPulse(const BlueprintDocument&, const BlueprintCompileResult&) {}
void BlueprintController::clearCompileErrorConnectionPulse() {}
QCoro::Task<bool> BlueprintController::runCompileGate(BlueprintDocumentPtr, QString, QString, bool, QObject*) {
  co_return false;
}

}  // namespace kw
