// The backtest and debug replay run: compile, prepare the candles, replay
// them in the worker and fold every report into the session state.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_service.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

const QString kInfo = QStringLiteral("INFO");
const QString kWarn = QStringLiteral("WARN");
const QString kError = QStringLiteral("ERROR");

QString stageLabel(bool debugReplay) {
  return tr(debugReplay ? QStringLiteral("blueprint_debug_replay_stage_label")
                        : QStringLiteral("blueprint_backtest_stage_label"));
}

QString templateIdOf(const BlueprintDocument& document) {
  return runtime::valueText(document.metadata().value(QStringLiteral("template"))).trimmed();
}

qint64 templateVersionOf(const BlueprintDocument& document) {
  return runtime::toInt(document.metadata().value(QStringLiteral("templateVersion")), 0);
}

// FNV-1a: stable across processes, unlike the seeded qHash.
quint64 textHash(const QString& text) {
  quint64 hash = 1469598103934665603ULL;
  for (const QChar c : text) {
    hash ^= c.unicode();
    hash *= 1099511628211ULL;
  }
  return hash;
}

quint64 combinedHash(QStringList items) {
  items.sort();
  quint64 hash = 17;
  for (const QString& item : items) hash = hash * 31 + textHash(item);
  return hash;
}

QString number(qint64 value) { return QString::number(value); }

}  // namespace

// ---- Entry and finishing ---------------------------------------------------

QCoro::Task<void> BlueprintController::runBacktestReplay(QString symbol, qint64 startTimeMs, qint64 endTimeMs,
                                                         ReplayRunOptions options) {
  const bool debugReplay = options.debugReplay;
  if (isBacktestRunning_.current() || isDebugReplayRunning_.current()) {
    // Named by what runs, not by what was asked.
    appendLog(kWarn, tr(QStringLiteral("blueprint_running_task_retry_later_log"),
                        {{QStringLiteral("stage"), stageLabel(!isBacktestRunning_.current())}}));
    co_return;
  }
  const QString stage = stageLabel(debugReplay);
  const BlueprintDocumentPtr document = activeBlueprintSource();
  if (!document) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_no_active_cannot_start_stage_log"), {{QStringLiteral("stage"), stage}}));
    showAlertSafely(QStringLiteral("please_select_blueprint"), AppAlertType::warning);
    co_return;
  }

  appendBuiltInTemplateVersionHint(*document);
  if (!isProtectedRuntimeDocument(*document)) appendBuiltInTemplateGraphHint(*document);

  ReplayRun run;
  run.document = document;
  run.symbol = symbol;
  run.startTimeMs = startTimeMs;
  run.endTimeMs = endTimeMs;
  run.options = options;
  run.stage = stage;
  run.generation = bumpOperationGeneration(document->id());
  clearCompileErrorConnectionPulse();
  run.bars = resolveDefaultBacktestBars();  // a year of bars, within 10..600000

  replayStopRequested_ = false;
  if (debugReplay) {
    isDebugReplayRunning_.set(true);
  } else {
    isBacktestPaused_.set(false);
    pausedBacktestProgressText_.clear();
    isBacktestRunning_.set(true);
  }
  run.startedAtMs = clock().nowMs();
  update({kBottomPanel, kCanvas, kProperty});

  const LifetimeGuard guard = lifetime_.guard();
  std::exception_ptr failure;
  try {
    auto steps = runBacktestReplaySteps(run);
    co_await std::move(steps);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  finishBacktestReplayRun(debugReplay);
  if (!failure) co_return;

  try {
    std::rethrow_exception(failure);
  } catch (const BlueprintBacktestCancelledException&) {
    appendLog(kInfo, tr(QStringLiteral("blueprint_stage_manually_stopped_log"), {{QStringLiteral("stage"), stage}}));
  } catch (const BlueprintReplayDataUnavailableException&) {
    throw;
  } catch (...) {
    const QString error = describeException(std::current_exception());
    const QString message = tr(QStringLiteral("blueprint_stage_execution_exception_log"),
                               {{QStringLiteral("stage"), stage}, {QStringLiteral("error"), error}});
    appendLog(kError, message);
    debugPrint(QStringLiteral("runBacktestReplay error: ") + error);
    // No stack is kept with a C++ exception; the line stays for log readers.
    debugPrint(QStringLiteral("runBacktestReplay stack: "));
    showAlertSafely(message, AppAlertType::error);
  }
  update({kBottomPanel, kCanvas, kProperty});
}

void BlueprintController::finishBacktestReplayRun(bool debugReplay) {
  if (debugReplay) {
    isDebugReplayRunning_.set(false);
  } else {
    isBacktestPaused_.set(false);
    isBacktestRunning_.set(false);
    pausedBacktestProgressText_.clear();
  }
  clearReplayRunningMessage(debugReplay);
  replayStopRequested_ = false;
  update({kBottomPanel, kCanvas, kProperty});
}

// ---- The run's steps -------------------------------------------------------

QCoro::Task<void> BlueprintController::runBacktestReplaySteps(ReplayRun run) {
  const LifetimeGuard guard = lifetime_.guard();
  const bool debugReplay = run.options.debugReplay;
  const bool debugTrace = run.options.debugTrace;
  const QString& stage = run.stage;
  const BlueprintDocumentPtr& document = run.document;
  const QString id = document->id();
  const TranslationParams stageParams{{QStringLiteral("stage"), stage}};
  // A newer edit, check or run of the blueprint owns what is shown now.
  const auto overtaken = [&] { return operationGeneration(id) != run.generation; };
  const auto stopCheck = [&] {
    if (replayStopRequested_) throw BlueprintBacktestCancelledException();
  };

  // The two early messages stay keys; their readers translate them.
  setReplayRunningMessage(debugReplay, QStringLiteral("compiling_strategy"));
  const QString symbolText = run.symbol.trimmed().isEmpty() ? tr(QStringLiteral("blueprint_auto_symbol_label")) : run.symbol;
  const QString rangeText = tr(QStringLiteral("blueprint_stage_start_range_text"),
                               {{QStringLiteral("start"), number(run.startTimeMs)}, {QStringLiteral("end"), number(run.endTimeMs)}});
  appendLog(kInfo, tr(QStringLiteral("blueprint_stage_start_summary_log"),
                      {{QStringLiteral("action"), tr(debugReplay ? QStringLiteral("blueprint_start_debug_replay_log")
                                                                 : QStringLiteral("blueprint_start_backtest_log"))},
                       {QStringLiteral("name"), document->name()},
                       {QStringLiteral("templateId"), templateIdOf(*document)},
                       {QStringLiteral("templateVersion"), number(templateVersionOf(*document))},
                       {QStringLiteral("dataSource"), QStringLiteral("Binance")},
                       {QStringLiteral("bars"), number(run.bars)},
                       {QStringLiteral("interval"), activeExecutionInterval()},
                       {QStringLiteral("marketType"), activeExecutionMarketType()},
                       {QStringLiteral("symbol"), symbolText},
                       {QStringLiteral("rangeText"), rangeText}}));

  const qint64 compileStartedAt = clock().nowMs();
  const BlueprintCompileResult result = compileDocumentForExecution(document);
  const qint64 compileMs = clock().nowMs() - compileStartedAt;
  if (overtaken()) co_return;
  stopCheck();
  state_.lastCompileResult.set(std::make_shared<const BlueprintCompileResult>(result));
  syncCompileErrorConnectionPulse(*document, result);
  if (!result.ok || !result.compiled) {
    appendLog(kError, tr(QStringLiteral("blueprint_stage_compile_failed_log"),
                         {{QStringLiteral("stage"), stage}, {QStringLiteral("name"), document->name()}}));
    appendCompileIssuesToLog(result, stage);
    showAlertSafely(buildBacktestCompileFailureMessage(result), AppAlertType::error);
    co_return;
  }
  appendLog(kInfo, tr(QStringLiteral("blueprint_compile_completed_elapsed_log"),
                      {{QStringLiteral("stage"), stage}, {QStringLiteral("elapsed"), number(compileMs)}}));

  resetBacktestSession();
  if (debugTrace) clearBacktestDebugFrames(id);
  stopCheck();

  setReplayRunningMessage(debugReplay, QStringLiteral("preparing_historical_data"));
  const qint64 prepareStartedAt = clock().nowMs();
  auto preparing = prepareBacktestData(run.bars, result.compiled->document, run.endTimeMs, run.startTimeMs, run.symbol);
  const std::optional<PreparedBacktestData> prepared = co_await std::move(preparing);
  if (!guard) co_return;
  const qint64 prepareMs = clock().nowMs() - prepareStartedAt;
  if (overtaken()) co_return;
  stopCheck();
  if (!prepared) {
    appendLog(kError, tr(QStringLiteral("blueprint_data_prepare_failed_history_klines_log"), stageParams));
    throw BlueprintReplayDataUnavailableException(tr(QStringLiteral("blueprint_backtest_data_insufficient")));
  }
  appendLog(kInfo, tr(QStringLiteral("blueprint_data_ready_stats_log"),
                      {{QStringLiteral("stage"), stage},
                       {QStringLiteral("symbolCount"), number(prepared->symbolCount)},
                       {QStringLiteral("cacheHitCount"), number(prepared->cacheHitCount)},
                       {QStringLiteral("networkFetchCount"), number(prepared->networkFetchCount)},
                       {QStringLiteral("elapsed"), number(prepareMs)}}));

  runtimeStateByBlueprintId_[id] = prepared->runtimeSeed.shallowCopy();
  notifyBacktestRuntimeStateUpdated(id);
  updateBacktestSummaryFromRuntimeState(runtimeStateByBlueprintId_[id]);
  stopCheck();

  setReplayRunningMessage(debugReplay, tr(QStringLiteral("blueprint_visualizing_replay")));
  const qint64 replayStartedAt = clock().nowMs();
  const auto repeats = std::make_shared<ReplayRepeatCounts>();

  BlueprintBacktestReplayRequest request;
  request.compiled = *result.compiled;
  // The worker's thread gets a copy of its own.
  request.runtimeSeed = prepared->runtimeSeed.deepCopy();
  request.timeline = IntSeries(prepared->timeline.begin(), prepared->timeline.end());
  request.startIndex = prepared->startIndex;
  request.replayBars = prepared->replayBars;
  request.emitProgress = true;
  const ReplayProgressBatching batching = replayProgressBatching(prepared->replayBars, debugReplay, debugTrace);
  request.progressChunkBars = batching.chunkBars;
  request.progressFrameDelayMs = batching.frameDelayMs;
  request.enableDebugTrace = debugTrace;
  request.enableReplayControl = true;

  auto replay = backtestWorker_->runReplay(std::move(request),
                                          backtestReplayProgressHandler(id, debugReplay, debugTrace, repeats));
  const BlueprintBacktestReplayResponse response = co_await std::move(replay);
  if (!guard) co_return;

  const qint64 replayMs = clock().nowMs() - replayStartedAt;
  const double speed = replayMs > 0 ? double(prepared->replayBars) * 1000.0 / double(replayMs)
                                    : double(prepared->replayBars);

  const Value merged = mergeBacktestRuntimeState(id, response.finalRuntimeState);
  notifyBacktestRuntimeStateUpdated(id);
  applyBacktestReplayBatchResults(*repeats, merged, response.results);
  if (debugTrace) appendBacktestDebugFrames(id, response.results, merged);
  updateBacktestSummaryFromRuntimeState(merged);

  if (toBool(merged.value(QStringLiteral("stats.liquidated")))) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_stage_terminated_margin_exhausted_log"), stageParams));
    showAlertSafely(QStringLiteral("liquidated_principal_exhausted"), AppAlertType::warning);
  }
  const qint64 closedTrades = resolveBacktestClosedTradeCount(merged);
  if (orderRecords_.empty()) {
    appendLog(kWarn, tr(QStringLiteral("blueprint_stage_completed_no_orders_log"), stageParams));
  }
  for (const auto& [message, count] : *repeats) {
    if (count <= 2) continue;
    appendLog(kInfo, tr(QStringLiteral("blueprint_repeat_collapsed_times_log"),
                        {{QStringLiteral("message"), message}, {QStringLiteral("count"), number(count)}}));
  }
  appendLog(kInfo, tr(QStringLiteral("blueprint_replay_completed_stats_log"),
                      {{QStringLiteral("stage"), debugReplay ? stage : tr(QStringLiteral("blueprint_replay_stage_label"))},
                       {QStringLiteral("bars"), number(prepared->replayBars)},
                       {QStringLiteral("elapsed"), number(replayMs)},
                       {QStringLiteral("speed"), QString::number(speed, 'f', 1)}}));
  appendLog(kInfo, tr(QStringLiteral("blueprint_backtest_total_elapsed_stats_log"),
                      {{QStringLiteral("stage"), debugReplay ? tr(QStringLiteral("blueprint_debug_stage_label")) : stage},
                       {QStringLiteral("elapsed"), number(clock().nowMs() - run.startedAtMs)},
                       {QStringLiteral("orderCount"), number(static_cast<qint64>(orderRecords_.size()))},
                       {QStringLiteral("tradeCount"), number(closedTrades)}}));
}

// ---- Reports of the worker -------------------------------------------------

std::function<void(const BlueprintBacktestReplayProgress&)> BlueprintController::backtestReplayProgressHandler(
    QString blueprintId, bool debugReplay, bool debugTrace, std::shared_ptr<ReplayRepeatCounts> repeats) {
  return [this, progressGuard = lifetime_.guard(), blueprintId = std::move(blueprintId), debugReplay, debugTrace,
          repeats = std::move(repeats)](const BlueprintBacktestReplayProgress& progress) {
    if (!progressGuard) return;
    applyBacktestReplayProgress(blueprintId, debugReplay, *repeats, progress.processedBars, progress.totalBars,
                                progress.runtimeStateDelta, progress.results, debugTrace);
  };
}

void BlueprintController::applyBacktestReplayProgress(const QString& blueprintId, bool debugReplay,
                                                      ReplayRepeatCounts& repeats, qint64 processedBars,
                                                      qint64 totalBars, const Value& runtimeStateDelta,
                                                      const std::vector<runtime::BlueprintRuntimeExecuteResult>& results,
                                                      bool debugTrace) {
  const Value merged = mergeBacktestRuntimeState(blueprintId, runtimeStateDelta);
  notifyBacktestRuntimeStateUpdated(blueprintId);
  applyBacktestReplayBatchResults(repeats, merged, results);
  if (debugTrace) appendBacktestDebugFrames(blueprintId, results, merged);
  updateBacktestSummaryFromRuntimeState(merged);
  const qint64 total = std::max<qint64>(totalBars, 1);
  const double percent = std::clamp(double(processedBars) / double(total) * 100.0, 0.0, 100.0);
  setReplayRunningMessage(debugReplay, tr(QStringLiteral("blueprint_visualizing_replay_progress"),
                                          {{QStringLiteral("processed"), number(processedBars)},
                                           {QStringLiteral("total"), number(total)},
                                           {QStringLiteral("percent"), QString::number(percent, 'f', 1)}}));
  update({kBottomPanel, kCanvas, kProperty});
}

void BlueprintController::applyBacktestReplayBatchResults(
    ReplayRepeatCounts& repeats, const Value& runtimeState,
    const std::vector<runtime::BlueprintRuntimeExecuteResult>& results) {
  for (const runtime::BlueprintRuntimeExecuteResult& result : results) {
    for (const runtime::BlueprintRuntimeDiagnostic& diagnostic : result.diagnostics) {
      const QString level = diagnostic.level.toUpper();
      if (level == kInfo) {
        // A repeated INFO text is written twice and summed up at the end.
        auto found = std::find_if(repeats.begin(), repeats.end(),
                                  [&](const auto& entry) { return entry.first == diagnostic.message; });
        if (found == repeats.end()) found = repeats.insert(repeats.end(), {diagnostic.message, 0});
        if (++found->second > 2) continue;
      }
      appendLog(level, diagnostic.message);
    }
    if (!result.orderIntents.empty()) appendBacktestOrderRecords(runtimeState, result.orderIntents, result.timeMs);
  }
}

// ---- Running messages, pause and resume ------------------------------------

void BlueprintController::setReplayRunningMessage(bool debugReplay, const QString& text) {
  if (debugReplay) {
    debugProgressText_.set(text);
  } else if (isBacktestPaused_.current()) {
    // The paused line stays; resume shows the latest progress.
    pausedBacktestProgressText_ = text;
  } else {
    backtestProgressText_.set(text);
  }
}

void BlueprintController::clearReplayRunningMessage(bool debugReplay) {
  (debugReplay ? debugProgressText_ : backtestProgressText_).set(QString());
}

void BlueprintController::pauseDebugReplayRuntime() {
  if (isDebugReplayRunning_.current()) backtestWorker_->pauseReplay();
}

void BlueprintController::resumeDebugReplayRuntime() {
  if (isDebugReplayRunning_.current()) backtestWorker_->resumeReplay();
}

BlueprintController::ReplayProgressBatching BlueprintController::replayProgressBatching(qint64 replayBars,
                                                                                         bool debugReplay,
                                                                                         bool debugTrace) {
  static constexpr qint64 kLimits[] = {400, 2000, 8000, 24000};
  size_t band = 0;
  while (band < std::size(kLimits) && replayBars > kLimits[band]) ++band;
  if (debugReplay) {
    static constexpr qint64 kChunks[] = {4, 8, 16, 24, 32};
    return {kChunks[band], 0};
  }
  if (debugTrace) return {1, 14};
  static constexpr qint64 kChunks[] = {1, 2, 5, 10, 20};
  static constexpr qint64 kDelays[] = {18, 16, 12, 10, 8};
  return {kChunks[band], kDelays[band]};
}

// ---- Template hints and small readers --------------------------------------

void BlueprintController::appendBuiltInTemplateVersionHint(const BlueprintDocument& document) {
  const QString templateId = templateIdOf(document);
  if (templateId.isEmpty()) return;
  const std::optional<qint64> latest = BlueprintTemplateLibrary::builtInVersionOf(templateId);
  if (!latest) return;
  const qint64 current = templateVersionOf(document);
  if (current >= *latest) return;
  appendLog(kWarn, tr(QStringLiteral("blueprint_legacy_template_snapshot_hint_log"),
                      {{QStringLiteral("templateId"), templateId},
                       {QStringLiteral("currentVersion"), number(current)},
                       {QStringLiteral("latestVersion"), number(*latest)}}));
}

void BlueprintController::appendBuiltInTemplateGraphHint(const BlueprintDocument& document) {
  const QString templateId = templateIdOf(document);
  if (templateId.isEmpty()) return;
  const std::vector<BlueprintTemplate>& builtIns = BlueprintTemplateLibrary::builtIns();
  const auto found = std::find_if(builtIns.begin(), builtIns.end(),
                                  [&](const BlueprintTemplate& entry) { return entry.id == templateId; });
  if (found == builtIns.end() || !found->build) return;
  const BlueprintDocumentPtr builtIn = found->build();
  if (!builtIn) return;
  const QString active = buildBlueprintGraphFingerprint(document);
  const QString reference = buildBlueprintGraphFingerprint(*builtIn);
  appendLog(kInfo, tr(QStringLiteral("blueprint_graph_fingerprint_log"),
                      {{QStringLiteral("active"), active}, {QStringLiteral("builtin"), reference}}));
  if (active != reference) appendLog(kWarn, tr(QStringLiteral("blueprint_graph_differs_builtin_hint_log")));
}

QString BlueprintController::buildBlueprintGraphFingerprint(const BlueprintDocument& document) {
  QStringList nodeIds;
  for (const BlueprintNodePtr& node : document.nodes()) nodeIds << node->id();
  QStringList connections;
  for (const BlueprintConnection& c : document.connections()) {
    connections << c.fromNodeId + QLatin1Char(':') + c.fromPortKey + QStringLiteral("->") + c.toNodeId +
                       QLatin1Char(':') + c.toPortKey;
  }
  return QStringLiteral("nodes=%1,connections=%2,nodeHash=%3,connectionHash=%4")
      .arg(nodeIds.size())
      .arg(connections.size())
      .arg(combinedHash(nodeIds))
      .arg(combinedHash(connections));
}

bool BlueprintController::toBool(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isNumber()) return value.toDouble() != 0.0;
  if (value.isString()) {
    const QString text = value.stringRef().trimmed().toLower();
    return text == QStringLiteral("true") || text == QStringLiteral("1");
  }
  return false;
}

}  // namespace kw
