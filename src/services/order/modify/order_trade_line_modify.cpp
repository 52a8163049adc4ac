#include "services/order/order_service.h"

#include "common/i18n/translation.h"

namespace kw {

namespace {

OrderResult notYet(const QString& platform) {
  return OrderResult::fail(tr(QStringLiteral("trade_line_modify_unavailable")), platform,
                           QStringLiteral("trade-line-modify-unavailable"));
}

}  // namespace

QCoro::Task<OrderResult> OrderService::modifyLimitOrderPriceByAccountKeyImpl(QString accountKey, bool isFutures,
                                                                             Value order, double newPrice) {
  (void)accountKey;
  (void)isFutures;
  (void)newPrice;
  co_return notYet(order.value(QStringLiteral("platform")).toString());
}

QCoro::Task<TradeLineFastPathResult> OrderService::tryFastModifyTradeLineLimitOrder(TradeLineLimitModifyContext context) {
  (void)context;
  co_return TradeLineFastPathResult::notHandled();
}

QCoro::Task<TradeLineFastPathResult> OrderService::tryOkxFastModifyTradeLineLimitOrder(TradeLineLimitModifyContext context) {
  (void)context;
  co_return TradeLineFastPathResult::notHandled();
}

QCoro::Task<TradeLineFastPathResult> OrderService::tryBitgetFastModifyTradeLineLimitOrder(
    TradeLineLimitModifyContext context) {
  (void)context;
  co_return TradeLineFastPathResult::notHandled();
}

QCoro::Task<TradeLineFastPathResult> OrderService::tryBybitFastModifyTradeLineLimitOrder(TradeLineLimitModifyContext context) {
  (void)context;
  co_return TradeLineFastPathResult::notHandled();
}

QCoro::Task<OrderResult> OrderService::modifyTradeLineLimitOrderByResubmit(TradeLineLimitModifyContext context,
                                                                           bool retryBinanceUnknownOrderOnce) {
  (void)retryBinanceUnknownOrderOnce;
  co_return notYet(context.platform);
}

void OrderService::handleTradeLineLimitResubmitSuccess(const TradeLineLimitModifyContext& context, const Value& extra,
                                                       const QString& clientOrderId, const OrderResult& submit) {
  (void)context;
  (void)extra;
  (void)clientOrderId;
  (void)submit;
}

void OrderService::collapseBinanceSpotTriggerOpenOrdersByTradeLineSlot(const QString& accountKey, const Value& newRow,
                                                                       const Value& oldRow, const QString& groupKey) {
  (void)accountKey;
  (void)newRow;
  (void)oldRow;
  (void)groupKey;
}

}  // namespace kw
