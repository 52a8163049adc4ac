#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw {

class UserStreamOrderPort;

// The spot user stream's "executionReport" turned into the order service's
// spot rows: the order moves between open orders and history by its
// status, and every report of a fill upserts a trade row. Legs of an order
// list are plain orders here, each under its own order id.
class BinanceSpotUserEvents {
 public:
  static Value mapOrder(const Value& report);
  static Value mapTrade(const Value& report);
  static void handleExecutionReport(UserStreamOrderPort& orders, const QString& accountKey, const Value& report);
};

}  // namespace kw
