#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "trading/presentation/home_chart_presentation.h"
#include "trading/presentation/home_data_list_presentation.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace kw {

class ChartWindowModel;

// Lets other windows reach the home board's chart panels and the positions
// panel. The board and the panel register with it when they are built; while
// nothing has registered, the board has no panels, every request does nothing
// and every question gets its neutral answer.
class HomePresentationBridgeService : public Service {
 public:
  static HomePresentationBridgeService& to() { return find<HomePresentationBridgeService>(); }

  // The board's chart presentation until `lifetime` ends; a later
  // registration replaces an earlier one.
  void registerChartPresentation(HomeChartPresentation& presentation, Lifetime& lifetime);
  bool hasChartPresentation() const { return chart_->presentation != nullptr; }
  // Forgets the board's presentation at once.
  void unregisterChartPresentation();

  // The positions panel's presentation until `lifetime` ends; a later
  // registration replaces an earlier one.
  void registerDataListPresentation(HomeDataListPresentation& presentation, Lifetime& lifetime);
  bool hasDataListPresentation() const { return dataList_->presentation != nullptr; }
  void unregisterDataListPresentation();

  // The board's chart panels in board order; empty while no board has
  // registered.
  std::vector<ChartWindowModel*> chartWindowsSnapshot() const;
  // The window key of the board's active panel; empty when none.
  QString activeChartWindowKey() const;
  // A panel's window key as the board computes it; without a board: market
  // type, symbol, interval and mode (empty when absent) joined by "_".
  QString chartWindowKey(const ChartWindowModel& panel) const;
  // False without a board; otherwise whether the board has an active panel
  // and it is this one.
  bool isChartWindowActive(const ChartWindowModel& panel) const;

  // Reloads one panel's candles through the board.
  QCoro::Task<void> refreshChartData(ChartWindowModel& panel, bool showLoading = true,
                                     bool preserveDataOnEmpty = false);
  // Asks the board to arrange its panels in a grid, or in columns.
  void requestArrangeWindows();
  void requestColumnArrangeWindows();
  // Opens a chart on the board (or brings it to the top); nothing without
  // a board.
  void openChartWindow(const HomeChartOpenRequest& request);
  // A panel's interval change through the board.
  void changeChartIntervalByKey(ChartWindowModel& panel, const QString& interval);
  // The interval change of the board's first panel whose window key is
  // `key` (both trimmed); false when nothing was changed.
  bool changeChartIntervalByKey(const QString& interval, const QString& key);
  void syncPendingSpotOpenOrderTradeLineOverrides(const TradeLineEntity& row, std::optional<double> takeProfitPrice,
                                                  std::optional<double> stopLossPrice);

  // Rebuilds the board's default charts for the current market mode.
  QCoro::Task<void> resetChartsForMode();
  // Puts the positions panel into the market mode, on its first tab, with
  // counters, loading flag and filter cleared.
  QCoro::Task<void> resetDataListForMarketMode(QString mode);
  // Pending spot take-profit and stop-loss values on the positions panel's
  // row of the order; nothing without a panel.
  void setPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSl prices);
  void clearPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSlClear clear);

 private:
  template <class Presentation>
  struct Slot {
    Presentation* presentation = nullptr;
    // Tells a registration apart from the one that replaced it.
    quint64 registration = 0;
  };
  template <class Presentation>
  static void fill(const std::shared_ptr<Slot<Presentation>>& slot, Presentation& presentation, Lifetime& lifetime);

  // Shared with the registrations' release, which may come after the bridge is gone.
  std::shared_ptr<Slot<HomeChartPresentation>> chart_ = std::make_shared<Slot<HomeChartPresentation>>();
  std::shared_ptr<Slot<HomeDataListPresentation>> dataList_ = std::make_shared<Slot<HomeDataListPresentation>>();
};

}  // namespace kw
