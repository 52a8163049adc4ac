#include "exchanges/binance/binance_service.h"

#include "exchanges/binance/signing/binance_signed_http.h"
#include "exchanges/binance/binance_value_readers.h"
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
  auto sending = signedRequest(std::move(method), QStringLiteral("futures-order"), std::move(apiKey),
                               std::move(apiSecret), kFuturesBase, std::move(path), std::move(params),
                               CallContext().withAnswerLimit(binance::kOrderAnswerLimitMs));
  co_return co_await std::move(sending);
}

QCoro::Task<BinanceService::SignedOutcome> BinanceService::signedSpotOrderRequest(QString method, SecretText apiKey,
                                                                                SecretText apiSecret, QString path,
                                                                                ValueMap params) {
  auto sending = signedRequest(std::move(method), QStringLiteral("spot-order"), std::move(apiKey),
                               std::move(apiSecret), QStringLiteral("spot_http"), std::move(path), std::move(params),
                               CallContext().withAnswerLimit(binance::kOrderAnswerLimitMs));
  co_return co_await std::move(sending);
}

QCoro::Task<Value> BinanceService::cancelFuturesOrder(SecretText apiKey, SecretText apiSecret, QString symbol,
                                                      std::optional<QString> orderId,
                                                      std::optional<QString> clientOrderId, bool afterUnansweredTry) {
  ValueMap params;
  putText(params, "symbol", symbol);
  putText(params, "orderId", orderId);
  if (!params.contains(QStringLiteral("orderId"))) putText(params, "origClientOrderId", clientOrderId);
  if (params.size() <= 1 && (params.empty() || params.contains(QStringLiteral("symbol")))) co_return Value::map();
  const QString path = QStringLiteral("/fapi/v1/order");
  auto cancelling = cancelOnOrderRoad(
      apiKey, apiSecret, kFuturesBase, path, params, cancelAnswer,
      [this, guard = lifetime_.guard(), apiKey, apiSecret, path, params] {
        return queryOrder(guard, apiKey, apiSecret, kFuturesBase, path, params);
      },
      afterUnansweredTry);
  co_return co_await std::move(cancelling);
}

QCoro::Task<Value> BinanceService::cancelFuturesAlgoOrder(std::optional<QString> algoId, SecretText apiKey,
                                                          SecretText apiSecret, std::optional<QString> clientAlgoId,
                                                          QString symbol, bool afterUnansweredTry) {
  ValueMap params;
  putText(params, "algoId", algoId);
  putText(params, "clientAlgoId", clientAlgoId);
  putText(params, "symbol", symbol);
  if (params.empty()) co_return Value::map();
  const QString path = QStringLiteral("/fapi/v1/algoOrder");
  // The conditional order is asked for by its ids alone.
  ValueMap ids = params;
  ids.erase(QStringLiteral("symbol"));
  auto cancelling = cancelOnOrderRoad(
      apiKey, apiSecret, kFuturesBase, path, std::move(params), cancelAnswer,
      [this, guard = lifetime_.guard(), apiKey, apiSecret, path, ids] {
        return queryOrder(guard, apiKey, apiSecret, kFuturesBase, path, ids);
      },
      afterUnansweredTry);
  co_return co_await std::move(cancelling);
}

}  // namespace kw
