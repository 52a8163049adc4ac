#pragma once

#include "services/platform/futures_quantity_rule.h"

#include <optional>

namespace kw {

// HTX's swaps count whole contracts of contract_size: the quantity must
// make at least one, and a record without the size cannot be checked.
std::optional<FuturesQuantityValidationResult> htxFuturesQuantityRule(const FuturesQuantityRuleInput& input);

}  // namespace kw
