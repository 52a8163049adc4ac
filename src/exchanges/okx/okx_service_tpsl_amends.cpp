// OkxService: the legs attached to an ordinary order, amended over REST.
#include "exchanges/okx/okx_service.h"

#include "exchanges/okx/okx_tpsl_amends.h"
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

}  // namespace kw
