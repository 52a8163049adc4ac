/*
 * Answers each order and cancel with a failure whose text comes from unavailableMessage, using the
 * platform and market type kept in the object. The account, order and service arguments are not
 * read.
 */
#include "services/platform/unavailable_order_adapter.h"

#include "common/i18n/translation.h"

namespace kw {

QString UnavailableOrderAdapter::unavailableMessage(const QString& platform, OrderMarketType marketType) {
  // A market type other than futures takes the spot text.
  const QString key = marketType == OrderMarketType::futures ? QStringLiteral("platform_futures_adapter_unavailable")
                                                             : QStringLiteral("platform_spot_adapter_unavailable");
  return tr(key, {{QStringLiteral("platform"), platform}});
}

QCoro::Task<OrderResult> UnavailableOrderAdapter::submitOrder(OrderAccount account, OrderRequest request) {
  (void)account;
  (void)request;
  co_return OrderResult::fail(unavailableMessage(platform_, marketType_), platform_, QStringLiteral("adapter-missing"));
}

QCoro::Task<Value> UnavailableOrderAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                                 TradePlatformService& service) {
  (void)account;
  (void)order;
  (void)service;
  // A cancel reports its failure as a plain value holding only the flag and the text, where
  // submitOrder also gives a platform and a code.
  co_return Value::object({{QStringLiteral("success"), false},
                           {QStringLiteral("message"), unavailableMessage(platform_, marketType_)}});
}

}  // namespace kw
