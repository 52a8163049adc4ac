#include "pages/blueprint/index/controller/blueprint_controller.h"

namespace kw {

BlueprintKlineCache& BlueprintController::backtestKlineCache() {
  if (!backtestKlineCache_) {
    BlueprintKlineCache::Options options;
    options.fetchRows = [this](QString interval, QString market, QString contractMode, QString symbol, int bars,
                               std::optional<qint64> startTime, std::optional<qint64> endTime) {
      return fetchBacktestKlineRows(std::move(interval), std::move(market), std::move(contractMode),
                                    std::move(symbol), bars, startTime, endTime);
    };
    options.extractRows = &BlueprintController::extractBacktestSeriesBuffers;
    options.log = [this](const QString& level, const QString& message) { appendLog(level, message); };
    options.blueprintFolder = options_.workspaceFolder;
    options.fileOffload = fileOffload();
    backtestKlineCache_ = std::make_unique<BlueprintKlineCache>(std::move(options));
  }
  return *backtestKlineCache_;
}

QCoro::Task<std::optional<BacktestSymbolSeriesData>> BlueprintController::loadBacktestSeries(
    std::optional<qint64> endTime, QString interval, QString market, QString contractMode,
    std::optional<qint64> warmupStart, QString symbol, int fetchBars) {
  const LifetimeGuard guard = lifetime_.guard();
  auto loading = backtestKlineCache().loadBacktestSeries(endTime, std::move(interval), std::move(market),
                                                         std::move(contractMode), warmupStart, std::move(symbol),
                                                         fetchBars);
  std::optional<BacktestSymbolSeriesData> series = co_await std::move(loading);
  if (!guard) co_return std::nullopt;
  co_return series;
}

}  // namespace kw
