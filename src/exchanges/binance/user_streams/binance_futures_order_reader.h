#pragma once

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw::binance {

// Take-profit and stop-loss prices of a futures order row: the trigger, else
// the order price, for a protective order of a take-profit or stop type;
// zero for the leg an order does not protect.
struct FuturesOrderTpSl {
  double takeProfit = 0;
  double stopLoss = 0;
};
FuturesOrderTpSl futuresOrderTpSl(const QString& upperType, bool protective, double trigger, double price);

// The order row of an "ORDER_TRADE_UPDATE"'s "o", read in one pass over its
// members with the kinds Binance sends (texts, prices as texts or numbers,
// integer times). None when a member the row reads is of another kind: the
// general mapper, BinanceFuturesUserEvents::mapOrder, reads those, and both
// give the same row for what this one reads.
std::optional<Value> readFuturesOrderRow(const Value& o);

}  // namespace kw::binance
