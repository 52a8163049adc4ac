#include "services/order/order_service.h"

#include "common/i18n/translation.h"

namespace kw {

QCoro::Task<OrderResult> OrderService::updateBinanceSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                                  QString symbol, double stopLoss,
                                                                                  double takeProfit) {
  (void)accountKey;
  (void)row;
  (void)symbol;
  (void)stopLoss;
  (void)takeProfit;
  co_return OrderResult::fail(tr(QStringLiteral("trade_line_modify_unavailable")), QStringLiteral("Binance"),
                              QStringLiteral("trade-line-modify-unavailable"));
}

QCoro::Task<OrderResult> OrderService::replaceBinanceSpotOrderListByAccountKey(Value account, QString accountKey,
                                                                               Value mainOrder, QString symbol,
                                                                               double stopLoss, double takeProfit,
                                                                               std::optional<double> orderPrice) {
  (void)account;
  (void)accountKey;
  (void)mainOrder;
  (void)symbol;
  (void)stopLoss;
  (void)takeProfit;
  (void)orderPrice;
  co_return OrderResult::fail(tr(QStringLiteral("trade_line_modify_unavailable")), QStringLiteral("Binance"),
                              QStringLiteral("trade-line-modify-unavailable"));
}

Value OrderService::resolveBinanceSpotMainOrderForModify(const QString& accountKey, const Value& row,
                                                         const QString& symbol) const {
  (void)accountKey;
  (void)symbol;
  return row;
}

}  // namespace kw
