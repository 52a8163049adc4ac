#include "services/order/order_service.h"

#include "common/i18n/translation.h"

namespace kw {

QCoro::Task<OrderResult> OrderService::modifyTpSlPriceByAccountKeyImpl(QString accountKey, bool isFutures,
                                                                       bool isPosition, bool isTakeProfit, Value row,
                                                                       double newPrice) {
  (void)accountKey;
  (void)isFutures;
  (void)isPosition;
  (void)isTakeProfit;
  (void)newPrice;
  co_return OrderResult::fail(tr(QStringLiteral("trade_line_modify_unavailable")),
                              row.value(QStringLiteral("platform")).toString(),
                              QStringLiteral("trade-line-modify-unavailable"));
}

}  // namespace kw
