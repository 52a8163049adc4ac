#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace kw {

class ChartWindowModel;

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
};

}  // namespace kw
