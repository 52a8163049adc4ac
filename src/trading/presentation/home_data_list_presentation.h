#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kw {

// Pending take-profit and stop-loss prices of a spot open order; an absent
// price leaves that leg as it is shown.
struct PendingSpotTpSl {
  std::optional<double> takeProfit{};
  std::optional<double> stopLoss{};
};

// Which pending legs of a spot open order to drop.
struct PendingSpotTpSlClear {
  bool takeProfit = false;
  bool stopLoss = false;
};

// What the positions panel gives the presentation bridge while it lives.
class HomeDataListPresentation {
 public:
  virtual ~HomeDataListPresentation() = default;

  virtual void clearPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSlClear clear) = 0;
  // The panel in the market mode, on its first tab, counters, loading flag
  // and filter cleared.
  virtual QCoro::Task<void> resetDataListForMarketMode(QString mode) = 0;
  virtual void setPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSl prices) = 0;
};

}  // namespace kw
