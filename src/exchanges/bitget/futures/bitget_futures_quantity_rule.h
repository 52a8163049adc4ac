#pragma once

#include "services/platform/futures_quantity_rule.h"

#include <optional>

namespace kw {

// Bitget's futures minimum is the contract's minTradeNum, else the other
// minimum fields its records carry, else the lot filters'.
std::optional<FuturesQuantityValidationResult> bitgetFuturesQuantityRule(const FuturesQuantityRuleInput& input);

}  // namespace kw
