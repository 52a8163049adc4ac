#include "exchanges/bitget/futures/bitget_futures_quantity_rule.h"

namespace kw {

std::optional<FuturesQuantityValidationResult> bitgetFuturesQuantityRule(const FuturesQuantityRuleInput& input) {
  const Value& extra = input.extra;
  const Value lot = extraFilter(extra, "LOT_SIZE");
  const Value marketLot = extraFilter(extra, "MARKET_LOT_SIZE");
  return validateQuantityByStep(firstPresentQuantity({{&extra, "minTradeNum"},
                                                      {&extra, "minTradeQty"},
                                                      {&extra, "minQty"},
                                                      {&extra, "minOrderQty"},
                                                      {&lot, "minQty"},
                                                      {&marketLot, "minQty"}}),
                                input.orderStep, input.base);
}

}  // namespace kw
