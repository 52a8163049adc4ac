#include "services/order/order_service.h"

namespace kw {

void OrderService::patchBinanceSpotTriggerOpenOrderDuringResubmit(const TradeLineLimitModifyContext& context) {
  (void)context;
}

void OrderService::restoreBinanceSpotTriggerOpenOrderAfterPreserveFailed(const TradeLineLimitModifyContext& context) {
  (void)context;
}

bool OrderService::isBinanceSpotUnknownOrderCancelFailure(const OrderResult& cancel) {
  (void)cancel;
  return false;
}

QCoro::Task<std::optional<OrderResult>> OrderService::retryBinanceSpotTriggerResubmitAfterUnknownOrder(
    TradeLineLimitModifyContext context) {
  (void)context;
  co_return std::nullopt;
}

}  // namespace kw
