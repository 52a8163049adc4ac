#include "common/services/binance/binance_service.h"

#include "common/i18n/translation.h"
#include "common/services/binance/binance_signed_http.h"
#include "common/services/binance/binance_signing.h"
#include "common/services/binance/binance_time_sync.h"
#include "common/services/binance/binance_value_readers.h"
#include "common/services/transport/http_failure.h"
#include "common/services/transport/http_service.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/diagnostics.h"

namespace kw {

namespace {

const QString kPlatform = QStringLiteral("Binance");
const QString kRecvWindowMs = QStringLiteral("60000");

ValueMap mapOf(const Value& value) { return value.isMap() ? value.asMap() : ValueMap{}; }

}  // namespace

QCoro::Task<BinanceService::SignedOutcome> BinanceService::signedRequest(QString method, QString tag,
                                                                         SecretText apiKey, SecretText apiSecret,
                                                                         QString baseKey, QString path,
                                                                         ValueMap params) {
  const QString baseUrl = TradePlatform::getPlatformValue(baseKey, kPlatform);
  bool retried = false;
  for (;;) {
    co_await BinanceTimeSync::ensureSynchronized(baseKey, retried);
    ValueMap signedParams = params;
    signedParams[QStringLiteral("timestamp")] =
        Value(QString::number(BinanceTimeSync::currentTimestampMsCached(baseKey)));
    signedParams[QStringLiteral("recvWindow")] = Value(kRecvWindowMs);
    // Sent exactly as signed: no query parameters for the client to re-encode.
    const QString url = baseUrl + path + QLatin1Char('?') + binance::signedQueryText(signedParams, apiSecret);
    const Value headers = Value::object({{QStringLiteral("X-MBX-APIKEY"), Value(apiKey)}});
    SignedOutcome outcome;
    std::optional<HttpFailure> failure;
    try {
      const HttpServiceResponse<Value> response = co_await binance::sendSignedHttp(method, url, headers);
      if (response.statusCode != 0) {
        outcome.answered = true;
        outcome.data = response.data.value_or(Value());
        co_return outcome;
      }
      outcome.noAnswer = true;
      outcome.failureText = kNoAnswerText;
    } catch (const HttpFailure& error) {
      failure = error;
      if (error.response() && !error.response()->body.isEmpty()) {
        outcome.errorBody = GeneralUtils::decodeErrorBody(error.response()->body.toUtf8());
      }
      outcome.failureText = error.text();
      outcome.failureStatus = error.statusCode();
      if (error.response()) outcome.retryAfter = error.response()->headers.value(QStringLiteral("retry-after"));
    }
    const bool clockError = failure && (outcome.errorBody.isNull() ? BinanceTimeSync::isTimestampError(*failure)
                                                                   : BinanceTimeSync::isTimestampError(outcome.errorBody));
    if (retried || !clockError) co_return outcome;
    if (outcome.errorBody.isNull()) {
      BinanceTimeSync::recordTimestampError(baseKey, *failure);
    } else {
      BinanceTimeSync::recordTimestampError(baseKey, outcome.errorBody);
    }
    // Binance's error object and the failure's text carry no query or key.
    debugPrint(QStringLiteral("[Binance][%1][retry-sync-time] path=%2 baseKey=%3 error=%4")
                   .arg(tag, path, baseKey,
                        outcome.errorBody.isNull() ? outcome.failureText : binance::valueText(outcome.errorBody)));
    retried = true;
  }
}

QCoro::Task<BinanceSignedResult<ValueMap>> BinanceService::signedGetMap(SecretText apiKey, SecretText apiSecret,
                                                                        QString baseKey, QString path) {
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return {};
  const SignedOutcome outcome =
      co_await signedRequest(QStringLiteral("GET"), QStringLiteral("signed-get-map"), apiKey, apiSecret, baseKey,
                             path, {});
  if (outcome.answered) co_return {mapOf(outcome.data), outcome.data.isMap()};
  debugPrint(QStringLiteral("Binance signed GET map error(path=%1): %2").arg(path, outcome.failureText));
  co_return {mapOf(outcome.errorBody), false};
}

QCoro::Task<BinanceSignedResult<ValueList>> BinanceService::signedGetList(SecretText apiKey, SecretText apiSecret,
                                                                          QString baseKey, QString path,
                                                                          ValueMap query, bool suppress400Log) {
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return {};
  const SignedOutcome outcome = co_await signedRequest(QStringLiteral("GET"), QStringLiteral("signed-get"), apiKey,
                                                       apiSecret, baseKey, path, std::move(query));
  if (outcome.answered) {
    if (outcome.data.isList()) co_return {outcome.data.asList(), true};
    co_return {};
  }
  const bool is400 = outcome.failureStatus == 400 ||
                     outcome.failureText.toLower().contains(QLatin1String("status code of 400"));
  if (!(suppress400Log && is400)) {
    debugPrint(QStringLiteral("Binance signed GET error(path=%1): %2").arg(path, outcome.failureText));
  }
  co_return {};
}

QCoro::Task<BinanceSignedResult<ValueMap>> BinanceService::signedPostMap(SecretText apiKey, SecretText apiSecret,
                                                                         ValueMap params) {
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return {};
  const QString path = QStringLiteral("/fapi/v1/leverage");
  const SignedOutcome outcome =
      co_await signedRequest(QStringLiteral("POST"), QStringLiteral("signed-post-map"), apiKey, apiSecret,
                             QStringLiteral("futures_usdt_http"), path, std::move(params));
  if (outcome.answered) co_return {mapOf(outcome.data), outcome.data.isMap()};
  debugPrint(QStringLiteral("Binance signed POST map error(path=%1): %2").arg(path, outcome.failureText));
  if (outcome.errorBody.isMap()) co_return {outcome.errorBody.asMap(), false};
  // The status-0 answer keeps the empty result form of a network failure.
  if (outcome.noAnswer) co_return {};
  ValueMap message;
  message[QStringLiteral("message")] = Value(outcome.failureText);
  co_return {message, false};
}

QCoro::Task<BinanceSignedResult<ValueMap>> BinanceService::signedDeleteMap(SecretText apiKey, SecretText apiSecret,
                                                                           QString baseKey, QString path,
                                                                           ValueMap params) {
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return {};
  const SignedOutcome outcome = co_await signedRequest(QStringLiteral("DELETE"), QStringLiteral("signed-delete"),
                                                       apiKey, apiSecret, baseKey, path, std::move(params));
  if (outcome.answered) co_return {mapOf(outcome.data), outcome.data.isMap()};
  debugPrint(QStringLiteral("Binance signed DELETE error: %1").arg(outcome.failureText));
  co_return {mapOf(outcome.errorBody), false};
}

QString BinanceService::resolveApiError(const Value& answer) {
  if (answer.isMap()) {
    const Value code = answer.value(QStringLiteral("code"));
    const Value msg = answer.value(QStringLiteral("msg"));
    if (!code.isNull() || !msg.isNull()) {
      return tr(QStringLiteral("binance_error_with_code_message"),
                {{QStringLiteral("code"), binance::valueText(code).trimmed()},
                 {QStringLiteral("msg"), binance::valueText(msg).trimmed()}})
          .trimmed();
    }
  }
  return tr(QStringLiteral("binance_api_request_failed"));
}

}  // namespace kw
