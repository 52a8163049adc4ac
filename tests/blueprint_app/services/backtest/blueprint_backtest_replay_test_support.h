#pragma once
// Backtest replay requests over seeded candles, the same bars stepped
// in-process for comparison, and a gate that holds the worker at a bar.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_request.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_worker.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/runtime_test_plans.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

namespace kw::test {

inline const QString kReplaySymbol = QStringLiteral("BTCUSDT");

inline runtime::CompiledBlueprintPtr replayTemplatePlan(const char* templateId) {
  return compilePlan(buildTemplate(templateId));
}

inline BlueprintBacktestReplayRequest replayRequest(const runtime::CompiledBlueprintPtr& plan,
                                                    const BacktestCandles& candles) {
  BlueprintBacktestReplayRequest request;
  request.compiled = *plan;
  BacktestCandleGenerator::seedState(request.runtimeSeed, kReplaySymbol, candles);
  request.timeline = candles.time;
  request.replayBars = static_cast<qint64>(candles.size());
  request.emitProgress = true;
  request.enableReplayControl = true;
  return request;
}

// The same bars through the same engine on the test thread, statistics
// written after every bar as the worker does.
inline Value stepInProcess(const BlueprintBacktestReplayRequest& request) {
  runtime::BlueprintBacktestRuntimeGateway gateway;
  SystemClock clock;
  runtime::BlueprintRuntimeService engine(gateway, clock);
  const auto plan = std::make_shared<const CompiledBlueprint>(request.compiled);
  Value state = request.runtimeSeed.deepCopy();
  backtest_replay::BacktestReplayCursor cursor;
  for (qint64 i = request.startIndex; i < request.startIndex + request.replayBars; ++i) {
    state.insert(runtime::keys::backtestIndex, i);
    state = engine.executeBacktestStep(plan, false, std::move(state), request.timeline[static_cast<size_t>(i)])
                .nextRuntimeState;
    backtest_replay::updateRealtimeBacktestStats(state, &cursor);
  }
  return state;
}

// Holds the worker before one bar until the test lets it go, and tells
// when the worker paused. Waits are bounded so a broken worker fails the
// test instead of hanging it.
class ReplayBarGate {
 public:
  static constexpr qint64 kNone = std::numeric_limits<qint64>::min();
  static constexpr auto kBound = std::chrono::seconds(60);

  void holdAt(qint64 bar) {
    std::lock_guard lock(mutex_);
    held_ = bar;
  }
  bool waitUntilHeld(qint64 bar) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return waiting_ == bar; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = kNone;
    }
    changed_.notify_all();
  }
  bool waitUntilPaused(qint64 bar) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return pausedAt_ == bar; });
  }
  // The bar the worker paused before, once it has (kNone when it did not
  // within the bound).
  qint64 waitUntilPausedAnywhere() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kBound, [&] { return pausedAt_ != kNone; });
    return pausedAt_;
  }
  qint64 pausedAt() {
    std::lock_guard lock(mutex_);
    return pausedAt_;
  }

  BlueprintBacktestReplayProbe probe() {
    return {[this](qint64 bar) {
              std::unique_lock lock(mutex_);
              if (held_ != bar) return;
              waiting_ = bar;
              changed_.notify_all();
              changed_.wait(lock, [&] { return held_ != bar; });
              waiting_ = kNone;
            },
            [this](qint64 bar) {
              {
                std::lock_guard lock(mutex_);
                pausedAt_ = bar;
              }
              changed_.notify_all();
            },
            {}};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  qint64 held_ = kNone;
  qint64 waiting_ = kNone;
  qint64 pausedAt_ = kNone;
};

}  // namespace kw::test
