#pragma once

#include "common/models/k_line_series.h"
#include "common/models/kline_history_load.h"
#include "foundation/observable.h"
#include "jov_view_chart/core/jov_chart_controller.h"

#include <QString>

namespace kw {

// What the market-data hub reads and fills of one chart window: its
// identity, its candles, newest close and loading flag, whether it is
// minimized, its chart controller's redraw throttle, and where realtime
// candles wait while its history loads. The chart windows of the home board
// implement it.
class ChartWindowFeed {
 public:
  virtual ~ChartWindowFeed() = default;

  virtual QString symbol() const = 0;
  virtual QString interval() const = 0;
  // "Spot" or "Futures".
  virtual QString type() const = 0;
  virtual ObservableValue<KLineSeries>& klines() = 0;
  virtual ObservableValue<double>& lastPrice() = 0;
  virtual ObservableValue<bool>& loading() = 0;
  virtual ObservableValue<bool>& minimized() = 0;
  virtual JovChartController& chartController() = 0;
  virtual KlineHistoryLoad& klineHistory() = 0;

 protected:
  ChartWindowFeed() = default;
  ChartWindowFeed(const ChartWindowFeed&) = default;
  ChartWindowFeed& operator=(const ChartWindowFeed&) = default;
};

}  // namespace kw
