#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace kw {

class ChartWindowModel;
struct TradeLineEntity;

// A chart the board is asked to open: symbol, its base and quote, "Spot" or
// "Futures", the futures contract family, the label shown with it, the
// text that tells two charts of one symbol apart, and the interval.
struct HomeChartOpenRequest {
  QString symbol{};
  QString prefix{};
  QString suffix{};
  QString type = QStringLiteral("Spot");
  std::optional<QString> mode{};
  Value tag{};
  std::optional<QString> extra{};
  QString interval = QStringLiteral("15m");
};

// What the home board gives the presentation bridge about its chart panels.
// The board registers one while it is built; other windows and the
// market-data hub reach the panels only through the bridge.
class HomeChartPresentation {
 public:
  virtual ~HomeChartPresentation() = default;

  // The board's chart panels in board order, alive until the board changes them.
  virtual std::vector<ChartWindowModel*> chartWindows() const = 0;
  virtual QString chartWindowKey(const ChartWindowModel& window) const = 0;
  // Empty when no panel is active.
  virtual QString activeChartWindowKey() const = 0;
  // Reloads one panel's candle history; with preserveDataOnEmpty an empty
  // answer keeps the candles it has.
  virtual QCoro::Task<void> refreshChartData(ChartWindowModel& window, bool showLoading,
                                             bool preserveDataOnEmpty) = 0;
  // Unsubscribes and disposes every chart and opens the default charts of
  // the current market mode.
  virtual QCoro::Task<void> resetChartsForMode() = 0;
  // Opens the chart, or brings the board's one of that identity to the top.
  virtual void openChartWindow(const HomeChartOpenRequest& request) { (void)request; }
  virtual void changeChartInterval(ChartWindowModel& window, const QString& interval) {
    (void)window;
    (void)interval;
  }
  virtual void requestArrangeWindows() {}
  virtual void requestColumnArrangeWindows() {}
  // Pending take-profit and stop-loss values of a spot open order on the
  // board's charts of its symbol.
  virtual void syncPendingSpotOpenOrderTradeLineOverrides(const TradeLineEntity& row,
                                                          std::optional<double> takeProfitPrice,
                                                          std::optional<double> stopLossPrice) {
    (void)row;
    (void)takeProfitPrice;
    (void)stopLossPrice;
  }
};

}  // namespace kw
