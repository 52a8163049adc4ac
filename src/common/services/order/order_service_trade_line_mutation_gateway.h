#pragma once

#include "common/trading/trade_line_mutation_gateway.h"

namespace kw {

// The order service's side of the trade-line port. Changing orders from
// chart lines comes with the order service.
class OrderServiceTradeLineMutationGateway : public TradeLineMutationGateway {};

}  // namespace kw
