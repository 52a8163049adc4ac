#include "pages/window/backtest/strategy_run_host.h"

#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "windowing/services/app_window_manager_service.h"

namespace kw {

namespace {

constexpr qint64 kCleanUpStepMs = 60;
constexpr int kCleanUpAttempts = 8;

}  // namespace

QCoro::Task<void> clearReplayStateWhenLastRunWindowClosed(StrategyRunHost* host) {
  if (tryFind<AppWindowManagerService>() != nullptr) {
    bool idle = false;
    for (int attempt = 0; attempt < kCleanUpAttempts && !idle; ++attempt) {
      co_await scheduler().delay(kCleanUpStepMs);
      AppWindowManagerService* manager = tryFind<AppWindowManagerService>();
      for (const AppWindowEntry& entry : manager ? manager->windows() : std::vector<AppWindowEntry>{}) {
        if (entry.scene() == AppWindowSceneType::backtest || entry.scene() == AppWindowSceneType::debug) co_return;
      }
      idle = !host->isBacktestReplayRunning().current() && !host->isDebugReplayRunning().current();
    }
    if (!idle) co_return;
  }
  host->resetBacktestSession();
}

}  // namespace kw
