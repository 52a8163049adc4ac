#include "exchanges/binance/futures/binance_futures_quantity_rule.h"

namespace kw {

std::optional<FuturesQuantityValidationResult> binanceFuturesQuantityRule(const FuturesQuantityRuleInput& input) {

  const Value lot = extraFilter(input.extra, "LOT_SIZE");
  const Value marketLot = extraFilter(input.extra, "MARKET_LOT_SIZE");
  const OrderTypeKind type = input.check.orderType;
  const bool marketLike = type == OrderTypeKind::market || type == OrderTypeKind::marketStopLoss;
  const std::optional<double> minimum = marketLike ? firstPresentQuantity({{&marketLot, "minQty"}, {&lot, "minQty"}})
                                                   : firstPresentQuantity({{&lot, "minQty"}, {&marketLot, "minQty"}});
  return validateQuantityByStep(minimum, input.orderStep, input.base);
}

}  // namespace kw
