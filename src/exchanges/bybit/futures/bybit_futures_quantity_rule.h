#pragma once

#include "services/platform/futures_quantity_rule.h"

#include <optional>

namespace kw {

// Bybit's minimum order quantity against the quantity cut to the step: in
// base units on linear contracts, in contracts (USD) on inverse ones.
std::optional<FuturesQuantityValidationResult> bybitFuturesQuantityRule(const FuturesQuantityRuleInput& input);

}  // namespace kw
