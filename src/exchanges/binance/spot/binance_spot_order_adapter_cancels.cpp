#include "exchanges/binance/spot/binance_spot_order_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/binance_value_readers.h"

namespace kw {

QCoro::Task<Value> BinanceSpotOrderAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                                 TradePlatformService& service) {
  auto* binanceService = dynamic_cast<BinanceService*>(&service);
  if (!binanceService) {
    co_return Value::object({{QStringLiteral("success"), false},
                             {QStringLiteral("message"), tr(QStringLiteral("binance_service_mismatch"))}});
  }
  const auto field = [&](const char* key) { return binance::valueText(order.value(QString::fromLatin1(key))).trimmed(); };
  const QString rawSymbol = field("rawSymbol");
  const QString symbol = rawSymbol.isEmpty() ? field("symbol") : rawSymbol;
  const QString orderId = field("orderId");
  const QString clientId = field("clientOrderId");
  // The order id alone identifies the order; the client id only without one.
  // (Arguments are named first: g++ 12 frees temporaries in a co_await's
  // arguments too early.)
  std::optional<QString> byId, byClientId;
  if (!orderId.isEmpty()) {
    byId = orderId;
  } else if (!clientId.isEmpty()) {
    byClientId = clientId;
  }
  co_return co_await binanceService->cancelSpotOrder(account.apiKey, account.apiSecret, symbol, byId, byClientId);
}

}  // namespace kw
