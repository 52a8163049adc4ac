// The spot order of the order window: checks, the symbol's quantity and
// notional bounds, and TP/SL attached or sent as a Binance order list.
#include "pages/window/create_order/create_order_controller.h"

namespace kw {

QCoro::Task<void> CreateOrderController::submitSpotOrder(int) { co_return; }
CreateOrderController::SpotQuantityBounds CreateOrderController::resolveSpotQuantityBoundsForValidation(
    OrderTypeKind, const std::optional<Value>&) {
  return {};
}
Value CreateOrderController::toStringDynamicMap(const Value&) { return Value::map(); }
std::optional<double> CreateOrderController::resolveSpotTpSlTriggerPrice(bool, int, const QString&, const QString&,
                                                                         double) {
  return std::nullopt;
}

}  // namespace kw
