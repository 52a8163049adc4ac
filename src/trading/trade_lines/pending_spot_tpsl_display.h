#pragma once

#include "trading/trade_lines/trade_line_entity.h"

#include <functional>
#include <optional>

namespace kw {

// Where a dragged spot order's take profit and stop loss show while the
// exchange has not confirmed them (the positions panel, through the
// presentation bridge). Start-up installs it; without it nothing shows.
struct PendingSpotTpSlDisplay {
  std::function<void(const TradeLineEntity& row, std::optional<double> stopLoss, std::optional<double> takeProfit)>
      set;
  std::function<void(const TradeLineEntity& row, bool clearStopLoss, bool clearTakeProfit)> clear;

  static void install(PendingSpotTpSlDisplay display);
  static const PendingSpotTpSlDisplay& installed();
};

}  // namespace kw
