#pragma once

#include "services/platform/futures_quantity_rule.h"

#include <optional>

namespace kw {

// OKX's swaps count contracts of ctVal (in ctValCcy, the quote for some):
// the quantity cut to the lot must reach minSz contracts. Passes a record
// without a contract value.
std::optional<FuturesQuantityValidationResult> okxFuturesQuantityRule(const FuturesQuantityRuleInput& input);

}  // namespace kw
