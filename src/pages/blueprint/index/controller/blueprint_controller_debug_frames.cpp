// The step frames of debug replays, kept per blueprint for the run windows.
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/runs/blueprint_debug_frames.h"

namespace kw {

namespace frames = blueprint_debug_frames;

void BlueprintController::appendBacktestDebugFrames(const QString& blueprintId,
                                                    const std::vector<runtime::BlueprintRuntimeExecuteResult>& results,
                                                    const Value& state) {
  if (results.empty()) return;
  frames::appendFrames(backtestDebugFramesByBlueprintId_[blueprintId], results, state);
}

Value BlueprintController::buildBacktestDebugRuntimeSnapshot(const Value& state) {
  return frames::buildRuntimeSnapshot(state);
}

Value BlueprintController::buildChartDebugSummary(const Value& scene) { return frames::buildChartDebugSummary(scene); }

bool BlueprintController::isDebugVariableKey(const QString& key) { return frames::isDebugVariableKey(key); }

Value BlueprintController::compactDebugValue(const Value& value) { return frames::compactDebugValue(value); }

double BlueprintController::resolveBacktestCurrentPriceForSymbol(const Value& state, const QString& symbol) {
  return frames::resolveCurrentPriceForSymbol(state, symbol);
}

qint64 BlueprintController::resolveBacktestTimeMs(qint64 index, const Value& state, const QString& symbol) {
  return frames::resolveTimeMs(index, state, symbol);
}

}  // namespace kw
