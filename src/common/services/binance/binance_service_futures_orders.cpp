#include "common/services/binance/binance_service.h"

#include "common/services/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"

namespace kw {

namespace {

const QString kFuturesBase = QStringLiteral("futures_usdt_http");

// Binance's {"code","msg"} error body as a failed cancel: the order
// service reads a map without "success" as a cancel that worked.
Value cancelAnswer(const BinanceSignedResult<ValueMap>& result) {
  const Value map(result.value);
  if (!result.ok && (map.contains(QStringLiteral("code")) || map.contains(QStringLiteral("msg")))) {
    return Value::object({{QStringLiteral("success"), false},
                          {QStringLiteral("message"), BinanceService::resolveApiError(map)}});
  }
  return map;
}

void putText(ValueMap& params, const char* key, const std::optional<QString>& text) {
  if (text && !text->trimmed().isEmpty()) params[QString::fromLatin1(key)] = Value(text->trimmed());
}

}  // namespace

QCoro::Task<BinanceService::SignedOutcome> BinanceService::signedFuturesOrderRequest(QString method,
                                                                                   SecretText apiKey,
                                                                                   SecretText apiSecret, QString path,
                                                                                   ValueMap params) {
  auto signedRequestTask = signedRequest(std::move(method), QStringLiteral("futures-order"), std::move(apiKey),
                                         std::move(apiSecret), kFuturesBase, std::move(path), std::move(params));
  co_return co_await std::move(signedRequestTask);
}

QCoro::Task<Value> BinanceService::cancelFuturesOrder(SecretText apiKey, SecretText apiSecret, QString symbol,
                                                      std::optional<QString> orderId,
                                                      std::optional<QString> clientOrderId) {
  ValueMap params;
  putText(params, "symbol", symbol);
  putText(params, "orderId", orderId);
  if (!params.contains(QStringLiteral("orderId"))) putText(params, "origClientOrderId", clientOrderId);
  if (params.size() <= 1 && (params.empty() || params.contains(QStringLiteral("symbol")))) co_return Value::map();
  auto signedDeleteMapTask =
      signedDeleteMap(apiKey, apiSecret, kFuturesBase, QStringLiteral("/fapi/v1/order"), std::move(params));
  co_return cancelAnswer(co_await std::move(signedDeleteMapTask));
}

QCoro::Task<Value> BinanceService::cancelFuturesAlgoOrder(std::optional<QString> algoId, SecretText apiKey,
                                                          SecretText apiSecret, std::optional<QString> clientAlgoId,
                                                          QString symbol) {
  ValueMap params;
  putText(params, "algoId", algoId);
  putText(params, "clientAlgoId", clientAlgoId);
  putText(params, "symbol", symbol);
  if (params.empty()) co_return Value::map();
  auto signedDeleteMapTask =
      signedDeleteMap(apiKey, apiSecret, kFuturesBase, QStringLiteral("/fapi/v1/algoOrder"), std::move(params));
  co_return cancelAnswer(co_await std::move(signedDeleteMapTask));
}

}  // namespace kw
