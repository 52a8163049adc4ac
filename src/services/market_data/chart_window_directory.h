#pragma once

#include "services/market_data/chart_window_feed.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace kw {

// The home board's chart windows as the market-data hub reaches them: the
// home presentation bridge, which sits above the services, answers through
// the directory start-up installs (WebSocketStreamService::
// installChartWindowDirectory).
class ChartWindowDirectory {
 public:
  virtual ~ChartWindowDirectory() = default;

  // The board's chart windows in board order; empty while no board has
  // registered.
  virtual std::vector<ChartWindowFeed*> chartWindowsSnapshot() const = 0;
  // The window key of the board's active window; empty when none.
  virtual QString activeChartWindowKey() const = 0;
  virtual QString chartWindowKey(const ChartWindowFeed& window) const = 0;
  virtual bool isChartWindowActive(const ChartWindowFeed& window) const = 0;
  // Reloads one window's candles through the board.
  virtual QCoro::Task<void> refreshChartData(ChartWindowFeed& window, bool showLoading,
                                             bool preserveDataOnEmpty) = 0;
  // Rebuilds the board's default charts for the current market mode.
  virtual QCoro::Task<void> resetChartsForMode() = 0;
};

}  // namespace kw
