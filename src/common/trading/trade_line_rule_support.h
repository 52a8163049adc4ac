#pragma once

#include "foundation/value.h"

namespace kw {

// The trade-line rules over order and position rows that the chart lines
// and their mutations share. Pure; 0 means the row has no such price.
class TradeLineRuleSupport {
 public:
  // The row's own keys, then a Bybit "_tp" (or "_sl") leg's trigger, then
  // the first OKX attached leg with a price.
  static double resolveTakeProfitPrice(const Value& row);
  static double resolveStopLossPrice(const Value& row);
};

}  // namespace kw
