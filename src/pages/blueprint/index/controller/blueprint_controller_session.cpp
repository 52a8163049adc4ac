// Backtest and debug session state: stored runtime states, scenes, candles,
// and the stop, pause and resume requests that reach the replay worker.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_service.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/runs/blueprint_scene_patch.h"

#include <algorithm>

namespace kw {

namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kSceneKey = QStringLiteral("chart.visual.scene");
const QString kScenePatchKey = QStringLiteral("chart.visual.scene.patch");
const QString kPrimarySymbol = QStringLiteral("backtest.primarySymbol");
const QString kStartIndex = QStringLiteral("backtest.startIndex");
const QString kIndex = QStringLiteral("backtest.index");

bool isSessionActive(const BlueprintRuntimeSessionSnapshot& snapshot) {
  return snapshot.status != BlueprintRuntimeSessionStatus::idle &&
         snapshot.status != BlueprintRuntimeSessionStatus::stopped;
}

QString backtestChartSymbolFromState(const Value& state) {
  return runtime::valueText(state.get(kPrimarySymbol)).trimmed();
}

std::vector<double> seriesOf(const Value& state, const char* prefix, const QString& symbol) {
  return blueprint_scene_patch::toDoubleList(state.get(QString::fromLatin1(prefix) + symbol));
}

}  // namespace

// ---- Session store ---------------------------------------------------------

void BlueprintController::resetBacktestSession() {
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) return;
  const QString id = document->id();
  runtimeStateByBlueprintId_[id] = Value::map();
  sceneNodePositions_.erase(id);
  notifyBacktestRuntimeStateUpdated(id);
  clearBacktestDebugFrames(id);
  orderRecords_.clear();
  backtestSummary_.set(BlueprintBacktestSummary{});
  update({kBottomPanel, kCanvas, kProperty});
}

void BlueprintController::clearBacktestDebugFrames(const QString& blueprintId) {
  backtestDebugFramesByBlueprintId_.erase(blueprintId);
}

void BlueprintController::notifyBacktestRuntimeStateUpdated(const QString& blueprintId) {
  // The id first, so a watcher of the revision reads the right blueprint.
  backtestRuntimeStateBlueprintId_.set(blueprintId);
  backtestRuntimeStateRevision_.set(backtestRuntimeStateRevision_.current() + 1);
}

Value BlueprintController::mergeBacktestRuntimeState(const QString& blueprintId, const Value& delta) {
  Value& stored = runtimeStateByBlueprintId_[blueprintId];
  if (!stored.isMap()) stored = Value::map();
  for (const auto& [key, value] : delta.asMap()) {
    if (key != kSceneKey && key != kScenePatchKey) stored.insert(key, value);
  }
  if (const Value& scene = delta.get(kSceneKey); scene.isMap()) {
    stored.insert(kSceneKey, blueprint_scene_patch::deepCloneJsonLike(scene));
    sceneNodePositions_[blueprintId].clear();
  }
  if (const Value& patch = delta.get(kScenePatchKey); patch.isMap()) {
    // Taken out of the state while merging, so that the merge owns the only
    // copy and appends in place.
    Value current;
    if (stored.contains(kSceneKey)) std::swap(current, stored.member(kSceneKey));
    stored.insert(kSceneKey, blueprint_scene_patch::mergeChartVisualScenePatch(std::move(current), patch,
                                                                              &sceneNodePositions_[blueprintId]));
  }
  return stored;
}

// ---- Stopping, pausing and resuming ----------------------------------------

QCoro::Task<void> BlueprintController::stopToolbarExecution() {
  const bool replayRunning = isBacktestRunning_.current();
  const bool sessionActive = isSessionActive(runtimeSession_->snapshot());
  if (replayRunning) {
    replayStopRequested_ = true;
    isBacktestPaused_.set(false);
    pausedBacktestProgressText_.clear();
    backtestProgressText_.set(tr(QStringLiteral("stopping_backtest")));
    appendLog(kInfo, tr(QStringLiteral("received_stop_backtest_request")));
    backtestWorker_->cancelReplay();
  }
  if (sessionActive) {
    stopRuntimeSession();
    appendLog(kInfo, tr(QStringLiteral("runtime_session_stopped")));
  }
  if (replayRunning || sessionActive) {
    update({kBottomPanel, kCanvas, kProperty});
  } else {
    appendLog(kInfo, tr(QStringLiteral("no_stoppable_execution_task")));
  }
  co_return;
}

void BlueprintController::stopRuntimeSession() { runtimeSession_->stopSession(); }

QCoro::Task<void> BlueprintController::stopDebugReplay() {
  if (!isDebugReplayRunning_.current()) {
    appendLog(kInfo, tr(QStringLiteral("no_stoppable_debug_replay_task")));
    co_return;
  }
  replayStopRequested_ = true;
  debugProgressText_.set(tr(QStringLiteral("stopping_debug_replay")));
  appendLog(kInfo, tr(QStringLiteral("received_stop_debug_replay_request")));
  backtestWorker_->cancelReplay();
  if (isSessionActive(runtimeSession_->snapshot())) {
    stopRuntimeSession();
    appendLog(kInfo, tr(QStringLiteral("debug_runtime_session_stopped")));
  }
  update({kBottomPanel, kCanvas, kProperty});
  co_return;
}

void BlueprintController::pauseBacktestReplayRuntime() {
  if (!isBacktestRunning_.current() || isBacktestPaused_.current()) return;
  pausedBacktestProgressText_ = backtestProgressText_.current();
  isBacktestPaused_.set(true);
  backtestProgressText_.set(tr(QStringLiteral("replay_paused_label")));
  backtestWorker_->pauseReplay();
  update({kBottomPanel, kCanvas, kProperty});
}

void BlueprintController::resumeBacktestReplayRuntime() {
  if (!isBacktestRunning_.current() || !isBacktestPaused_.current()) return;
  isBacktestPaused_.set(false);
  backtestProgressText_.set(pausedBacktestProgressText_.trimmed().isEmpty()
                                ? tr(QStringLiteral("blueprint_visualizing_replay"))
                                : pausedBacktestProgressText_);
  pausedBacktestProgressText_.clear();
  backtestWorker_->resumeReplay();
  update({kBottomPanel, kCanvas, kProperty});
}

// ---- Read-only views -------------------------------------------------------

Value BlueprintController::runtimeStateViewForBlueprint(const QString& blueprintId) const {
  const auto found = runtimeStateByBlueprintId_.find(blueprintId);
  if (found != runtimeStateByBlueprintId_.end() && found->second.isMap() && found->second.size() > 0) {
    return found->second;
  }
  return Value::map();
}

QString BlueprintController::backtestChartSymbolFor(const QString& blueprintId) const {
  const Value state = runtimeStateViewForBlueprint(blueprintId);
  return state.size() == 0 ? QString() : backtestChartSymbolFromState(state);
}

Value BlueprintController::chartVisualSceneFor(const QString& blueprintId) const {
  const Value scene = runtimeStateViewForBlueprint(blueprintId).value(kSceneKey);
  return scene.isMap() ? scene : Value::map();
}

const BlueprintBacktestDebugFrames& BlueprintController::backtestDebugFramesViewFor(
    const QString& blueprintId) const {
  static const BlueprintBacktestDebugFrames none;
  const auto found = backtestDebugFramesByBlueprintId_.find(blueprintId);
  return found != backtestDebugFramesByBlueprintId_.end() && !found->second.empty() ? found->second : none;
}

std::vector<KLineEntity> BlueprintController::backtestChartCandlesFor(const QString& blueprintId) const {
  const Value state = runtimeStateViewForBlueprint(blueprintId);
  const QString symbol = backtestChartSymbolFor(blueprintId);
  if (state.size() == 0 || symbol.isEmpty()) return {};

  const std::vector<qint64> times =
      blueprint_scene_patch::toIntList(state.get(QStringLiteral("backtest.time.") + symbol));
  const QString closeKey = QStringLiteral("backtest.close.") + symbol;
  const std::vector<double> closes = state.contains(closeKey) ? blueprint_scene_patch::toDoubleList(state.get(closeKey))
                                                              : seriesOf(state, "backtest.series.", symbol);
  if (times.empty() || closes.empty()) return {};
  const std::vector<double> opens = seriesOf(state, "backtest.open.", symbol);
  const std::vector<double> highs = seriesOf(state, "backtest.high.", symbol);
  const std::vector<double> lows = seriesOf(state, "backtest.low.", symbol);

  size_t n = std::min(times.size(), closes.size());
  for (const std::vector<double>* series : {&opens, &highs, &lows}) {
    if (!series->empty()) n = std::min(n, series->size());
  }
  const qint64 last = static_cast<qint64>(n) - 1;
  const qint64 start = std::clamp(backtest_replay::toInt(state.get(kStartIndex), 0), qint64{0}, last);
  const qint64 end = std::clamp(backtest_replay::toInt(state.get(kIndex), last), qint64{0}, last);

  std::vector<KLineEntity> candles;
  candles.reserve(static_cast<size_t>(std::max(start, end) - start + 1));
  for (qint64 i = start; i <= std::max(start, end); ++i) {
    const auto at = static_cast<size_t>(i);
    KLineEntity candle;
    candle.close = closes[at];
    candle.open = opens.empty() ? candle.close : opens[at];
    candle.high = highs.empty() ? std::max(candle.open, candle.close) : highs[at];
    candle.low = lows.empty() ? std::min(candle.open, candle.close) : lows[at];
    candle.volume = 0;
    candle.timestamp = times[at];
    candles.push_back(candle);
  }
  return candles;
}

}  // namespace kw
