#pragma once
// The market data a running mount reaches: the candle-stream hub, which
// takes back chart subscriptions the manager kept, and the home board's
// chart panels, whose candles a step may read. Each member looks its
// service up in the registry at the moment of the call; tests replace them.
#include "common/models/k_line_series.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace kw {

// A chart panel as the runtime reads it.
struct BlueprintRuntimeChartWindow {
  QString key;       // the board's window key of the panel
  QString symbol;    // the panel's own texts, not normalised
  QString interval;
  QString type;      // "Spot" or "Futures"
  bool active = false;  // the board's active panel
  KLineSeries candles;  // null or empty until the history loaded
};

class BlueprintLiveRuntimeMarketDataServices {
 public:
  virtual ~BlueprintLiveRuntimeMarketDataServices() = default;

  // ---- Candle streams: nothing without the hub --------------------------
  virtual bool hasKlineHub() const;
  // Gives back one reference of the stream.
  virtual QCoro::Task<void> unsubscribeKline(QString symbol, QString interval) const;

  // ---- Chart panels: none without the home bridge ------------------------
  // In board order.
  virtual std::vector<BlueprintRuntimeChartWindow> chartWindows() const;
  // Empty when no panel is active.
  virtual QString activeChartWindowKey() const;
};

}  // namespace kw
