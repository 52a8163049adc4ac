#pragma once

#include "common/models/chart_window_model.h"
#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace kw {

// Lets other windows reach the home board's chart panels and the positions
// panel. The board and the panel register with it when they are built; while
// nothing has registered, the board has no panels and every request does
// nothing.
class HomePresentationBridgeService : public Service {
 public:
  static HomePresentationBridgeService& to() { return find<HomePresentationBridgeService>(); }

  // The board's chart panels in board order; empty while no board has
  // registered.
  std::vector<ChartWindowModel*> chartWindowsSnapshot() const { return {}; }
  // The window key of the board's active panel; empty when none.
  QString activeChartWindowKey() const { return {}; }
  // A panel's window key as the board computes it; without a board: market
  // type, symbol, interval and mode (empty when absent) joined by "_".
  QString chartWindowKey(const ChartWindowModel& panel) const;

  // Reloads one panel's candles through the board.
  QCoro::Task<void> refreshChartData(ChartWindowModel& panel, bool showLoading = true,
                                     bool preserveDataOnEmpty = false);
  // Asks the board to arrange its panels in a grid, or in columns.
  void requestArrangeWindows() {}
  void requestColumnArrangeWindows() {}

  // Rebuilds the board's default charts for the current market mode.
  QCoro::Task<void> resetChartsForMode();
  // Puts the positions panel into the market mode, on its first tab, with
  // counters, loading flag and filter cleared.
  QCoro::Task<void> resetDataListForMarketMode(QString mode);
};

}  // namespace kw
