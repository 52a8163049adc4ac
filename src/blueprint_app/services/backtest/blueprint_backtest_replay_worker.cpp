/*
 * Steps a compiled blueprint through the requested bars on the calling thread, handing one runtime
 * state from bar to bar. After each step the statistics are written into that state, progress
 * reports are built from it at the chunk cadence, and a final response closes the run. Another
 * thread may pause or cancel through the control, which is asked before each bar and during the
 * delay after a report, so a step already running finishes first.
 */
#include "blueprint_app/services/backtest/blueprint_backtest_replay_worker.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "foundation/scheduler.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace kw {

void BlueprintBacktestReplayControl::setPaused(bool paused) {
  {
    // Written under the mutex, so that a waiter cannot test the flag, miss this change and sleep
    // through the notification.
    std::lock_guard lock(mutex_);
    paused_ = paused;
  }
  changed_.notify_all();
}

void BlueprintBacktestReplayControl::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

bool BlueprintBacktestReplayControl::cancelled() const { return cancelled_; }

bool BlueprintBacktestReplayControl::waitWhilePaused(const std::function<void()>& onWait) {
  if (!paused_) return !cancelled_;
  std::unique_lock lock(mutex_);
  if (paused_ && !cancelled_ && onWait) {
    // Released around the callback, so that it may itself call setPaused or cancel, which take
    // this mutex; the wait below tests the flags again and sees such a change.
    lock.unlock();
    onWait();
    lock.lock();
  }
  changed_.wait(lock, [&] { return !paused_ || cancelled_; });
  return !cancelled_;
}

bool BlueprintBacktestReplayControl::waitFor(qint64 ms) {
  std::unique_lock lock(mutex_);
  // Only a cancel ends the delay early: a pause or resume wakes the wait, which then sleeps on for
  // the time left.
  changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return cancelled_.load(); });
  return !cancelled_;
}

BlueprintBacktestReplayProgress BlueprintBacktestReplayWorker::progressReport(
    const Value& state, backtest_scene::ChartSceneProgressTracker& tracker,
    backtest_replay::BacktestReplayCursor& cursor, qint64 processed, qint64 totalBars,
    std::vector<runtime::BlueprintRuntimeExecuteResult> results) {
  BlueprintBacktestReplayProgress report;
  report.processedBars = processed;
  report.totalBars = totalBars;
  // Building the payload moves the tracker on, and the next one holds only what changed since:
  // every report must reach the receiver, in order.
  report.runtimeStateDelta = backtest_replay::buildReplayProgressRuntimeState(
      state, backtest_scene::buildChartSceneProgressPayload(state, tracker), &cursor);
  report.results = std::move(results);
  return report;
}

std::optional<BlueprintBacktestReplayResponse> BlueprintBacktestReplayWorker::run(
    const BlueprintBacktestReplayRequest& request, BlueprintBacktestReplayControl& control,
    const ProgressSink& progress, const BlueprintBacktestReplayProbe& probe) {
  std::optional<BlueprintBacktestReplayResponse> out;
  runHandingOver(
      request, control, progress, [&](BlueprintBacktestReplayResponse response) { out = std::move(response); }, probe);
  return out;
}

bool BlueprintBacktestReplayWorker::runHandingOver(const BlueprintBacktestReplayRequest& request,
                                                   BlueprintBacktestReplayControl& control,
                                                   const ProgressSink& progress, const ResponseSink& finished,
                                                   const BlueprintBacktestReplayProbe& probe) {
  BlueprintNodeCatalog catalog;
  runtime::BlueprintBacktestRuntimeGateway gateway;
  SystemClock clock;
  runtime::BlueprintRuntimeService engine(gateway, clock, catalog);
  const auto plan = std::make_shared<const CompiledBlueprint>(request.compiled);
  backtest_scene::ChartSceneProgressTracker tracker;
  Value state = request.runtimeSeed.shallowCopy();

  const auto n = static_cast<qint64>(request.timeline.size());
  const qint64 start = request.startIndex;
  // With 1000 bars in the timeline, a start of 900 and 300 bars asked for, end is 1000 and
  // totalBars 100; a start of 1200 gives a total of 0 and no step.
  const qint64 end = std::clamp<qint64>(start + request.replayBars, 0, n);
  const qint64 totalBars = std::clamp<qint64>(end - start, 0, request.replayBars);
  // At least 1, as the bar count is taken modulo chunk below.
  const qint64 chunk = std::max<qint64>(request.progressChunkBars, 1);
  const qint64 delay = std::max<qint64>(request.progressFrameDelayMs, 0);
  const bool trace = request.enableDebugTrace;

  std::vector<runtime::BlueprintRuntimeExecuteResult> kept;
  backtest_replay::BacktestReplayCursor cursor;
  for (qint64 i = start; i < end; ++i) {
    if (probe.beforeBar) probe.beforeBar(i);
    if (control.cancelled()) return false;
    if (request.enableReplayControl &&
        !control.waitWhilePaused([&] {
          if (probe.pausedBefore) probe.pausedBefore(i);
        }))
      return false;
    // The cast to size_t below would turn a negative index into a huge one.
    if (i < 0) throw std::out_of_range("backtest start index " + std::to_string(i) + " is before the timeline");

    state.insert(runtime::keys::backtestIndex, i);
    // The state is moved into the step and taken back from its result, so nothing may read it in
    // between.
    auto result = engine.executeBacktestStep(plan, trace, std::move(state), request.timeline[static_cast<size_t>(i)]);
    state = std::move(result.nextRuntimeState);
    backtest_replay::updateRealtimeBacktestStats(state, &cursor);
    const Value& liquidatedFlag = state.get(runtime::keys::statsLiquidated);
    const bool liquidated = liquidatedFlag.isBool() && liquidatedFlag.toBool();

    std::vector<runtime::BlueprintRuntimeDiagnostic> warnings;
    for (const auto& d : result.diagnostics)
      if (d.level.compare(u"INFO", Qt::CaseInsensitive) != 0) warnings.push_back(d);
    // A trace keeps every bar with all its diagnostics; otherwise only bars with an order intent
    // or a diagnostic other than INFO are kept.
    if (trace || !result.orderIntents.empty() || !warnings.empty())
      kept.push_back(backtest_scene::compactReplayDebugResult(result, trace ? result.diagnostics : std::move(warnings),
                                                              trace));

    // A report is built here, between bars, from the state as the bar left
    // it. Built on a thread of its own while the engine went on, it held
    // what the next bar writes: that bar copied every plot's points, and a
    // fill, which knows its two plots' lists by address, rebuilt its points
    // whole, so most years took fifteen to seventy times as long. With the
    // engine waiting for that thread instead, the two wake-ups per report
    // and the scene read through another core's caches cost more than the
    // build itself: 35 to 95 % over the bare year, against 5 to 20 % here.
    if (request.emitProgress) {
      const qint64 processed = i - start + 1;
      // For 250 bars and a chunk of 100, reports follow bars 100, 200 and 250; a liquidation at
      // bar 130 is reported there and ends the run.
      if (processed % chunk == 0 || i + 1 == end || liquidated) {
        if (probe.beforeReport) probe.beforeReport();
        progress(progressReport(state, tracker, cursor, processed, totalBars, std::exchange(kept, {})));
        // The delay follows the last report too, so a cancel during it still ends the run without
        // a response.
        if (delay > 0 && !control.waitFor(delay)) return false;
      }
    }
    if (liquidated) break;
  }

  BlueprintBacktestReplayResponse response;
  // A final delta keeps the progress limits: the receiver holds the
  // compacted scene, never the whole one.
  response.finalRuntimeState = request.emitProgress
                                   ? backtest_replay::buildReplayProgressRuntimeState(
                                         state, backtest_scene::buildChartSceneProgressPayload(state, tracker), &cursor)
                                   : state.deepCopy();
  // With progress on, the last bar's report has already emptied this list; without it, the results
  // of the whole run leave here.
  response.results = std::move(kept);
  finished(std::move(response));
  return true;
}

}  // namespace kw
