#include "exchanges/okx/modify/okx_order_entry_points.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/futures/okx_futures_adapter.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/modify/okx_tpsl_amends.h"
#include "exchanges/okx/spot/okx_spot_adapter.h"

namespace kw::okx {

namespace {

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

OrderAccount okxAccount(OrderAccount account) {
  account.platform = QStringLiteral("OKX");
  account.apiKey = SecretText(account.apiKey.reveal().trimmed());
  account.apiSecret = SecretText(account.apiSecret.reveal().trimmed());
  account.apiPassphrase = SecretText(account.apiPassphrase.reveal().trimmed());
  account.accountKey = account.accountKey.trimmed();
  return account;
}

// The credentials' own account key, else the row's.
OrderAccount cancelAccount(OrderAccount credentials, const Value& row) {
  OrderAccount account = okxAccount(std::move(credentials));
  if (account.accountKey.isEmpty()) account.accountKey = value_readers::valueText(row.get(QStringLiteral("accountKey"))).trimmed();
  return account;
}

}  // namespace

QCoro::Task<Value> amendOkxFuturesLimitOrder(QString accountKey, QString clientOrderId, double newPrice,
                                             QString orderId, QString symbol) {
  // The trade socket is named by the account key; without one there is no
  // socket to find.
  const std::shared_ptr<OkxFuturesAdapter> adapter = OkxFuturesAdapter::resolveShared();
  if (!adapter || accountKey.trimmed().isEmpty()) co_return failure(tr(QStringLiteral("okx_trade_socket_not_ready")));
  OrderAccount account;
  account.platform = QStringLiteral("OKX");
  account.accountKey = accountKey.trimmed();
  auto amending = adapter->amendLimitOrderByWs(
      account, {.symbol = symbol, .orderId = orderId, .clientOrderId = clientOrderId, .price = newPrice});
  const std::optional<LimitOrderAmendAnswer> answer = co_await std::move(amending);
  if (!answer) co_return failure(tr(QStringLiteral("okx_trade_socket_not_ready")));
  Value out = answer->result.success ? Value::object({{QStringLiteral("success"), true},
                                                      {QStringLiteral("id"), answer->result.requestId}})
                                     : failure(answer->result.message.value_or(QString()));
  if (answer->result.raw) out.insert(QStringLiteral("raw"), *answer->result.raw);
  co_return out;
}

QCoro::Task<Value> cancelOkxFuturesOrderByContext(OrderAccount credentials, Value row, TradePlatformService& service) {
  if (!dynamic_cast<OkxService*>(&service)) co_return failure(tr(QStringLiteral("okx_service_mismatch")));
  const std::shared_ptr<OkxFuturesAdapter> adapter = OkxFuturesAdapter::resolveShared();
  if (!adapter) co_return failure(tr(QStringLiteral("okx_trade_socket_not_ready")));
  OrderAccount account = cancelAccount(std::move(credentials), row);
  auto cancelling = adapter->cancelOrderByContext(std::move(account), std::move(row), service);
  co_return co_await std::move(cancelling);
}

QCoro::Task<Value> amendOkxFuturesAttachedTpSlOrderByContext(OrderAccount account, QString clientOrderId, Value order,
                                                            QString orderId, TradePlatformService& service,
                                                            std::optional<double> stopLossPrice, QString symbol,
                                                            std::optional<double> takeProfitPrice) {
  if (!dynamic_cast<OkxService*>(&service)) co_return failure(tr(QStringLiteral("okx_service_mismatch")));
  OkxTpSlAmend amend{symbol, orderId, clientOrderId, order.isMap() ? order : Value::map(), takeProfitPrice,
                     stopLossPrice};
  auto amending = amendSwapAttachedTpSlByRest(okxAccount(std::move(account)), std::move(amend));
  co_return co_await std::move(amending);
}

QCoro::Task<Value> amendOkxSpotAlgoTpSlOrder(OrderAccount account, QString algoId, QString clientAlgoId, Value order,
                                             std::optional<double> stopLossPrice, QString symbol,
                                             std::optional<double> takeProfitPrice) {
  const std::shared_ptr<OkxSpotAdapter> adapter = OkxSpotAdapter::resolveShared();
  OkxTpSlAmend amend{symbol, algoId, clientAlgoId, order.isMap() ? order : Value::map(), takeProfitPrice,
                     stopLossPrice};
  auto amending = adapter->amendAlgoTpSlOrderByRest(okxAccount(std::move(account)), std::move(amend));
  co_return co_await std::move(amending);
}

QCoro::Task<Value> amendOkxSpotLimitOrder(OrderAccount account, QString clientOrderId, QString orderId,
                                          double newPrice, QString symbol) {
  const std::shared_ptr<OkxSpotAdapter> adapter = OkxSpotAdapter::resolveShared();
  auto amending = adapter->amendLimitOrderOverSocket(okxAccount(std::move(account)), std::move(clientOrderId),
                                                     std::move(orderId), newPrice, std::move(symbol));
  co_return co_await std::move(amending);
}

QCoro::Task<Value> cancelOkxSpotOrderByContext(OrderAccount credentials, Value row, TradePlatformService& service) {
  const std::shared_ptr<OkxSpotAdapter> adapter = OkxSpotAdapter::resolveShared();
  OrderAccount account = cancelAccount(std::move(credentials), row);
  auto cancelling = adapter->cancelOrderByContext(std::move(account), std::move(row), service);
  co_return co_await std::move(cancelling);
}

}  // namespace kw::okx
