#pragma once
// The replay loop: the requested bars stepped one by one through the
// synchronous backtest step, statistics written after every bar, progress
// reported at the request's cadence. It runs on the replay's own thread with
// its own catalog and the backtest gateway, and sees no service.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_progress.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_request.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_response.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "blueprint_app/services/backtest/blueprint_backtest_scene_compaction.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace kw {

// What the service and one worker share: the control target and the cancel
// flag. The worker reads the target before each bar. The flags are written
// under the mutex (the waits' condition reads them there) and read without
// it first: the worker asks twice a bar, and takes the mutex only when it
// finds itself paused.
class BlueprintBacktestReplayControl {
 public:
  void setPaused(bool paused);
  void cancel();
  bool cancelled() const;
  // Worker side: returns at once unless paused; false when cancelled.
  // `onWait` runs once when the wait begins.
  bool waitWhilePaused(const std::function<void()>& onWait);
  // Worker side: the progress delay; false when cancelled meanwhile.
  bool waitFor(qint64 ms);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> paused_ = false;
  std::atomic<bool> cancelled_ = false;
};

// Points where tests hold or watch the worker; both run on its thread.
struct BlueprintBacktestReplayProbe {
  std::function<void(qint64 bar)> beforeBar;  // before the control target is read
  std::function<void(qint64 bar)> pausedBefore;  // a pause begins before this bar
  std::function<void()> beforeReport;            // a progress report is about to be built
};

class BlueprintBacktestReplayWorker {
 public:
  using ProgressSink = std::function<void(BlueprintBacktestReplayProgress)>;

  using ResponseSink = std::function<void(BlueprintBacktestReplayResponse)>;

  // Replays on the calling thread. Reports leave the worker as values it
  // no longer references. None when cancelled; a failing step throws.
  static std::optional<BlueprintBacktestReplayResponse> run(const BlueprintBacktestReplayRequest& request,
                                                            BlueprintBacktestReplayControl& control,
                                                            const ProgressSink& progress,
                                                            const BlueprintBacktestReplayProbe& probe = {});
  // run, its response handed to `finished` before the year's engine, state
  // and scene tracker are let go: a year's scene holds thousands of nodes
  // (order plots), and freeing them, the engine's memos and the tracker's
  // tracks kept the response back by as long. False when cancelled (nothing
  // is handed over); a failing step throws.
  static bool runHandingOver(const BlueprintBacktestReplayRequest& request, BlueprintBacktestReplayControl& control,
                             const ProgressSink& progress, const ResponseSink& finished,
                             const BlueprintBacktestReplayProbe& probe = {});
  // One progress message for the state after `processed` bars: the figures
  // (found through the run's cursor), the scene payload the tracker gives
  // and the results kept since the last.
  static BlueprintBacktestReplayProgress progressReport(const Value& state,
                                                        backtest_scene::ChartSceneProgressTracker& tracker,
                                                        backtest_replay::BacktestReplayCursor& cursor, qint64 processed,
                                                        qint64 totalBars,
                                                        std::vector<runtime::BlueprintRuntimeExecuteResult> results);
};

}  // namespace kw
