#include "exchanges/htx/futures/htx_futures_quantity_rule.h"

#include <cmath>

namespace kw {

std::optional<FuturesQuantityValidationResult> htxFuturesQuantityRule(const FuturesQuantityRuleInput& input) {
  using Kind = FuturesQuantityValidationErrorKind;
  const std::optional<double> size = input.contractValue;
  if (!size) return quantityFailure(Kind::contractSizeUnavailable);
  const double contracts = input.base / *size;
  if (contracts <= 0) return quantityFailure(Kind::cannotFormValidContracts);
  if (contracts < 0.99999999) {
    FuturesQuantityValidationResult result = quantityFailure(Kind::lessThanOneContractApprox);
    result.approxContracts = contracts;
    return result;
  }
  return std::floor(contracts) >= 1 ? FuturesQuantityValidationResult{}
                                    : quantityFailure(Kind::cannotFormValidContracts);
}

}  // namespace kw
