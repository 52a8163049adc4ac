#include "pages/window/backtest/strategy_run_host.h"

#include "common/utils/number_format_utils.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "windowing/services/app_window_manager_service.h"

namespace kw {

namespace {

constexpr qint64 kCleanUpStepMs = 60;
constexpr int kCleanUpAttempts = 8;

QString decimalText(double value) { return NumberFormatUtils::formatPlain(Value(value)); }

}  // namespace

void writeLaunchSettings(StrategyRunHost& host, const StrategyRunLaunchSettings& settings) {
  host.openBlueprintTab(settings.blueprintId);
  host.resetBacktestSession();
  host.setExecutionMarketType(settings.marketType);
  const QString contractMode = settings.contractMode.trimmed();
  if (settings.marketType == QLatin1String("futures") && !contractMode.isEmpty()) {
    host.setExecutionContractMode(contractMode);
  }
  host.setExecutionInterval(settings.interval);
  host.setExecutionInitialCapitalFromRaw(decimalText(settings.initialCapital));
  host.setExecutionMarginFromRaw(decimalText(settings.margin));
  host.setExecutionLeverageFromRaw(decimalText(settings.leverage));
  host.setExecutionFeePercentFromRaw(decimalText(settings.feePercent));
}

double initialFeePercent(const StrategyRunHost& host, const QString& blueprintId) {
  const BlueprintDocumentPtr document = host.blueprintById(blueprintId);
  return (document ? host.executionFeeBpsOf(*document) : host.activeExecutionFeeBps()) / 100;
}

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
