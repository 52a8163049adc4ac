#pragma once

#include "trading/trade_lines/trade_line_entity.h"

#include <optional>

namespace kw {

// Hands the pending take-profit and stop-loss values of a spot open order
// to the positions panel through the presentation bridge, so its row shows
// them before the exchange does; nothing without a bridge or a panel.
class TradeLinePendingDisplayBridge {
 public:
  static void setSpotOpenOrderTpSl(const TradeLineEntity& row, std::optional<double> stopLoss,
                                   std::optional<double> takeProfit);
  static void clearSpotOpenOrderTpSl(bool clearSl, bool clearTp, const TradeLineEntity& row);
};

}  // namespace kw
