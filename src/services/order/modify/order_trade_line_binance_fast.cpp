#include "services/order/order_service.h"

#include "common/i18n/translation.h"

namespace kw {

QCoro::Task<TradeLineFastPathResult> OrderService::tryBinanceFastModifyTradeLineLimitOrder(
    TradeLineLimitModifyContext context) {
  (void)context;
  co_return TradeLineFastPathResult::notHandled();
}

QCoro::Task<OrderResult> OrderService::modifyBinanceSpotOpenOrderPriceByAccountKey(QString accountKey, Value order,
                                                                                   QString symbol, double newPrice) {
  (void)accountKey;
  (void)order;
  (void)symbol;
  (void)newPrice;
  co_return OrderResult::fail(tr(QStringLiteral("trade_line_modify_unavailable")), QStringLiteral("Binance"),
                              QStringLiteral("trade-line-modify-unavailable"));
}

}  // namespace kw
