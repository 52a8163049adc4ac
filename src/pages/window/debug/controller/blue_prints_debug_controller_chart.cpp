// The debug window's chart frames: the coalesced sync, the candles, the
// viewport, the scene and the chart area's signal.
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "foundation/diagnostics.h"
#include "pages/window/backtest/playback/backtest_chart_series_cache.h"

#include <algorithm>

namespace kw {

namespace {

namespace keys = runtime::keys;

bool isEmptyState(const Value& state) { return !state.isMap() || state.size() == 0; }

QString flagText(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

void BluePrintsDebugController::applyChartFrame(bool force) {
  if (closed_) return;
  const Value state = runtimeState();
  const QString symbol = chartSymbol();
  if (isEmptyState(state)) {
    logChartDebug(QStringLiteral("应用图表帧失败-runtimeState为空"), qsizetype(chart_.candles().size()), symbol, -1,
                  {{QStringLiteral("force"), flagText(force)}});
    if (!chart_.candles().empty()) {
      chart_.resetData();
      bump(chartUiSignal_);
    }
    return;
  }

  const qint64 runtimeIndex = toInt(state.value(keys::backtestIndex), -1);
  const bool followRuntime = host_.isDebugReplayRunning().current() && followRuntimeBar_.current() &&
                             !isPaused_.current() && runtimeIndex >= 0;
  // Following the replay the chart ends at the runtime bar; otherwise at
  // the selected frame's bar, else at the cursor's.
  const Frame* frame = followRuntime ? nullptr : currentFrame();
  qint64 fallbackBar = playbackCursorBarIndex();
  if (followRuntime) {
    fallbackBar = runtimeIndex;
  } else if (frame != nullptr) {
    fallbackBar = frame->barIndex;
  }
  const qint64 fallbackTimeMs = frame != nullptr ? frame->timeMs : currentPlaybackDisplayTimeMs();

  const qint64 displayEnd = resolvePlaybackBarIndex(symbol, fallbackBar, state);
  // Force only matters at an unchanged bar; at a new bar the step runs as an
  // unforced one.
  const bool sameBar = displayEnd == lastAppliedDisplayEndIndex_;
  const bool effectiveForce = force && sameBar;
  if (!force && sameBar) return;
  const qint64 displayTimeMs = resolveTimelineMsByBarIndex(displayEnd, fallbackTimeMs);

  syncChartDataCache(displayEnd, effectiveForce, state, symbol);
  const auto shown = qsizetype(chart_.candles().size());
  // While the playback follows the running replay the viewport follows the
  // newest candle instead.
  if (!followRuntimeBar_.current()) chart_.syncViewportOffset(displayEnd, effectiveForce, shown);
  chart_.refreshViewport(effectiveForce, shown);

  if (shouldSyncVisualScene(displayEnd, effectiveForce)) {
    chart_.syncVisualScene(displayEnd, displayTimeMs, effectiveForce, host_.chartVisualSceneFor(args_.blueprintId));
    lastVisualSyncAtMs_ = nowMs();
    lastVisualSyncIndex_ = displayEnd;
  }

  lastAppliedDisplayEndIndex_ = displayEnd;
  publishChartUiSignal(displayEnd, effectiveForce);
}

void BluePrintsDebugController::scheduleChartSync(bool force) {
  if (closed_) return;
  pendingChartSyncForce_ = pendingChartSyncForce_ || force;
  if (chartSyncPending_) return;
  chartSyncPending_ = true;
  // Frames are spaced from the end of the previous one; requests meanwhile
  // collapse into it.
  const qint64 delayMs = std::max<qint64>(0, lastChartSyncAtMs_ + kChartSyncSpacingMs - nowMs());
  chartSyncTimer_ = scheduler().singleShot(delayMs, [this, guard = lifetime_.guard()] {
    if (!guard) return;
    chartSyncPending_ = false;
    if (closed_) return;
    const bool forced = pendingChartSyncForce_;
    pendingChartSyncForce_ = false;
    runGuarded("chart frame", [this, forced] { applyChartFrame(forced); });
    lastChartSyncAtMs_ = nowMs();
    if (pendingChartSyncForce_ && !closed_) scheduleChartSync(false);
  });
}

void BluePrintsDebugController::ensureChartFrameAppliedFromBuild(qsizetype candleCount, bool running) {
  if (closed_ || !running || chartFrameApplyQueued_) return;
  const Value state = runtimeState();
  const QString symbol = chartSymbol();
  if (isEmptyState(state) || symbol.isEmpty()) return;
  // Read through the chart's series cache: the area builds often.
  BacktestChartSeriesCache& cache = chart_.seriesCache();
  cache.ensureSymbol(symbol);
  if (timeSeriesOf(state, symbol).empty() ||
      cache.closeSeries(BacktestChartSeriesCache::valuesOf(state, symbol).close).empty()) {
    return;
  }
  const qint64 runtimeIndex = toInt(state.value(keys::backtestIndex), -1);
  const bool lags = runtimeIndex >= 0 && chart_.candleEndIndex() < runtimeIndex;
  if (candleCount >= 1 && !lags) return;
  chartFrameApplyQueued_ = true;
  scheduler().post([this, guard = lifetime_.guard()] {
    if (!guard) return;
    chartFrameApplyQueued_ = false;
    if (closed_) return;
    runGuarded("chart frame", [this] { applyChartFrame(false); });
  });
}

bool BluePrintsDebugController::shouldSyncVisualScene(qint64 displayEndIndex, bool force) const {
  if (closed_) return false;
  if (force || lastVisualSyncIndex_ < 0) return true;
  if (!host_.isDebugReplayRunning().current() || isPaused_.current() || !followRuntimeBar_.current()) return true;
  if (lastVisualSyncIndex_ >= displayEndIndex) return false;
  if (nowMs() - lastVisualSyncAtMs_ < kSceneResyncMs) return displayEndIndex - lastVisualSyncIndex_ >= kSceneResyncBars;
  return true;
}

void BluePrintsDebugController::publishChartUiSignal(qint64 displayEndIndex, bool force) {
  if (closed_) return;
  const qint64 now = nowMs();
  if (force || lastChartUiSignalIndex_ < 0 || displayEndIndex - lastChartUiSignalIndex_ >= kChartSignalBars ||
      now - lastChartUiSignalAtMs_ >= kChartSignalMs) {
    lastChartUiSignalIndex_ = displayEndIndex;
    lastChartUiSignalAtMs_ = now;
    bump(chartUiSignal_);
  }
}

void BluePrintsDebugController::syncChartDataCache(qint64 endIndex, bool force, const Value& state,
                                                   const QString& symbol) {
  using Outcome = StrategyRunChart::DataSyncOutcome;
  const Outcome outcome = chart_.syncDataCache(endIndex, force, state, symbol);
  const auto length = qsizetype(chart_.candles().size());
  const qint64 runtimeIndex = toInt(state.value(keys::backtestIndex), -1);
  switch (outcome.kind) {
    case Outcome::noSymbol:
      logChartDebug(QStringLiteral("图表数据同步失败-primarySymbol为空"), length, symbol, runtimeIndex);
      break;
    case Outcome::noSeries:
      logChartDebug(QStringLiteral("图表数据同步失败-time或close为空"), length, symbol, runtimeIndex,
                    {{QStringLiteral("timeLength"), QString::number(outcome.timeCount)},
                     {QStringLiteral("closeLength"), QString::number(outcome.closeCount)}});
      break;
    case Outcome::endBeforeStart:
      logChartDebug(QStringLiteral("图表数据同步失败-endIndex小于startIndex"), length, symbol, runtimeIndex,
                    {{QStringLiteral("startIndex"), QString::number(outcome.startIndex)},
                     {QStringLiteral("endIndex"), QString::number(outcome.endIndex)}});
      break;
    case Outcome::appended:
      logChartDebug(QStringLiteral("追加图表缓存成功"), length, symbol, runtimeIndex);
      break;
    case Outcome::rebuilt:
      logChartDebug(QStringLiteral("重建图表缓存成功"), length, symbol, runtimeIndex);
      break;
    case Outcome::unchanged:
      break;
  }
}

void BluePrintsDebugController::logChartDebug(const QString& message, qsizetype length, const QString& symbol,
                                              qint64 runtimeBarIndex,
                                              const std::vector<std::pair<QString, QString>>& extra) {
  // Only failures are printed; progress notices are dropped.
  if (!message.contains(QStringLiteral("失败"))) return;
  QString line = QStringLiteral("[BluePrintsDebug][") + args_.blueprintId + QStringLiteral("][instance=") +
                 QString::number(debugInstanceId_) + QStringLiteral("] ") + message + QStringLiteral(" | symbol=") +
                 symbol + QStringLiteral(", runtimeBarIndex=") + QString::number(runtimeBarIndex) +
                 QStringLiteral(", chartDataLength=") + QString::number(length);
  if (!extra.empty()) {
    QStringList entries;
    for (const auto& [key, value] : extra) entries << key + QLatin1Char('=') + value;
    line += QStringLiteral(", ") + entries.join(QStringLiteral(", "));
  }
  if (line == lastChartDebugLine_) return;
  lastChartDebugLine_ = line;
  debugPrint(line);
}

void BluePrintsDebugController::resetChartState() {
  chart_.resetData();
  chart_.clearScene();
  lastAppliedDisplayEndIndex_ = -1;
  lastChartUiSignalIndex_ = -1;
  lastChartUiSignalAtMs_ = 0;
  lastVisualSyncIndex_ = -1;
  lastVisualSyncAtMs_ = 0;
}

}  // namespace kw
