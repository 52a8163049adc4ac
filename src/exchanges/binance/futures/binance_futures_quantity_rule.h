#pragma once

#include "services/platform/futures_quantity_rule.h"

#include <optional>

namespace kw {

// Binance's futures minimum is the lot filter's minQty: the market lot's
// first for a market-like order, the limit lot's first otherwise.
std::optional<FuturesQuantityValidationResult> binanceFuturesQuantityRule(const FuturesQuantityRuleInput& input);

}  // namespace kw
