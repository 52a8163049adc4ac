// Backtest and debug session state: stored runtime states, scenes, candles.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {

void BlueprintController::resetBacktestSession() {}
void BlueprintController::clearBacktestDebugFrames(const QString& blueprintId) {
  backtestDebugFramesByBlueprintId_.erase(blueprintId);
}
void BlueprintController::notifyBacktestRuntimeStateUpdated(const QString&) {}
QCoro::Task<void> BlueprintController::stopToolbarExecution() { co_return; }
void BlueprintController::stopRuntimeSession() {}
QCoro::Task<void> BlueprintController::stopDebugReplay() { co_return; }
void BlueprintController::resumeBacktestReplayRuntime() {}
Value BlueprintController::mergeBacktestRuntimeState(const QString&, const Value&) { return Value::map(); }
Value BlueprintController::runtimeStateViewForBlueprint(const QString&) const { return Value::map(); }
QString BlueprintController::backtestChartSymbolFor(const QString&) const { return {}; }
Value BlueprintController::chartVisualSceneFor(const QString&) const { return Value::map(); }
const std::vector<BlueprintBacktestDebugFrame>& BlueprintController::backtestDebugFramesViewFor(const QString&) const {
  static const std::vector<BlueprintBacktestDebugFrame> none;
  return none;
}
std::vector<KLineEntity> BlueprintController::backtestChartCandlesFor(const QString&) const { return {}; }

}  // namespace kw
