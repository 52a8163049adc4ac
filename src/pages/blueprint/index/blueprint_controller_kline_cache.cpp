#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {

QCoro::Task<std::optional<BacktestSymbolSeriesData>> BlueprintController::loadBacktestSeries(
    std::optional<qint64> endTime, QString interval, QString market, QString contractMode,
    std::optional<qint64> warmupStart, QString symbol, int fetchBars) {
  const LifetimeGuard guard = lifetime_.guard();
  std::optional<qint64> startTime;
  if (warmupStart && endTime) startTime = warmupStart;
  auto fetching = fetchBacktestKlineRows(std::move(interval), std::move(market), std::move(contractMode),
                                         std::move(symbol), fetchBars, startTime, endTime);
  const std::vector<KLineEntity> rows = co_await std::move(fetching);
  if (!guard) co_return std::nullopt;
  BacktestSymbolSeriesData series;
  static_cast<BacktestSeriesBuffers&>(series) = extractBacktestSeriesBuffers(rows);
  if (series.closes.empty()) co_return std::nullopt;
  co_return series;
}

}  // namespace kw
