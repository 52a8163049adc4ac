// OkxService: the legs attached to an ordinary order, amended over REST.
#include "exchanges/okx/okx_service.h"

#include "exchanges/okx/modify/okx_order_entry_points.h"
#include "exchanges/okx/modify/okx_tpsl_amends.h"
#include "exchanges/okx/spot/okx_spot_adapter.h"

namespace kw {

QCoro::Task<Value> OkxService::amendAttachedTpSlOrder(QString accountKey, SecretText apiKey, SecretText apiPassphrase,
                                                      SecretText apiSecret, QString clOrdId, Value order,
                                                      QString ordId, std::optional<double> stopLoss, QString symbol,
                                                      std::optional<double> takeProfit) {
  OrderAccount account{QStringLiteral("OKX"), SecretText(apiKey.reveal().trimmed()),
                       SecretText(apiSecret.reveal().trimmed()), SecretText(apiPassphrase.reveal().trimmed()),
                       accountKey.trimmed()};
  okx::OkxTpSlAmend amend{symbol, ordId, clOrdId, order.isMap() ? order : Value::map(), takeProfit, stopLoss};
  // A swap order's legs are picked one by one; a spot order's go as one.
  if (symbol.trimmed().toUpper().endsWith(QLatin1String("-SWAP"))) {
    auto amending = okx::amendSwapAttachedTpSlByRest(std::move(account), std::move(amend));
    co_return co_await std::move(amending);
  }
  const std::shared_ptr<OkxSpotAdapter> adapter = OkxSpotAdapter::resolveShared();
  auto amending = adapter->amendAttachedTpSlOrderByRest(std::move(account), std::move(amend));
  co_return co_await std::move(amending);
}

QCoro::Task<Value> OkxService::amendSpotAttachedTpSlOrderWithPrice(OrderAccount account, QString clOrdId, Value order,
                                                                   QString ordId, std::optional<double> stopLoss,
                                                                   QString symbol, std::optional<double> takeProfit,
                                                                   double newPrice) {
  account.platform = QStringLiteral("OKX");
  okx::OkxTpSlAmend amend{symbol, ordId, clOrdId, order.isMap() ? order : Value::map(), takeProfit, stopLoss, newPrice};
  const std::shared_ptr<OkxSpotAdapter> adapter = OkxSpotAdapter::resolveShared();
  auto amending = adapter->amendAttachedTpSlOrderByRest(std::move(account), std::move(amend));
  co_return co_await std::move(amending);
}

QCoro::Task<Value> OkxService::amendSpotAlgoTpSlOrder(OrderAccount account, QString algoId, QString clientAlgoId,
                                                      Value order, std::optional<double> stopLoss, QString symbol,
                                                      std::optional<double> takeProfit) {
  auto amending = okx::amendOkxSpotAlgoTpSlOrder(std::move(account), std::move(algoId), std::move(clientAlgoId),
                                                 std::move(order), stopLoss, std::move(symbol), takeProfit);
  co_return co_await std::move(amending);
}

}  // namespace kw
