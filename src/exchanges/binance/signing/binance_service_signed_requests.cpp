#include "exchanges/binance/binance_service.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "exchanges/binance/signing/binance_signed_http.h"
#include "exchanges/binance/signing/binance_signing.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service.h"
#include "services/transport/retry_after.h"

#include <algorithm>

namespace kw {

namespace {

const QString kPlatform = QStringLiteral("Binance");
const QString kRecvWindowMs = QStringLiteral("60000");

ValueMap mapOf(const Value& value) { return value.isMap() ? value.asMap() : ValueMap{}; }

}  // namespace

QCoro::Task<BinanceService::SignedOutcome> BinanceService::signedRequest(QString method, QString tag,
                                                                         SecretText apiKey, SecretText apiSecret,
                                                                         QString baseKey, QString path,
                                                                         ValueMap params, CallContext context) {
  const QString baseUrl = TradePlatform::getPlatformValue(baseKey, kPlatform);
  // A request may end after the service is gone: past each wait the service
  // is touched only while this guard lives.
  const LifetimeGuard guard = lifetime_.guard();
  bool retried = false;
  // A look-up may wait out the end of a hold; an order, a cancel or a
  // setting is refused at once, since it would go out later than the trader
  // sent it.
  const qint64 maxWaitMs = method == QLatin1String("GET") ? kMaxRateLimitWaitMs : 0;
  for (;;) {
    auto waiting = waitForRateLimit(baseKey, maxWaitMs);
    const RateLimitWait wait = co_await std::move(waiting);
    if (wait == RateLimitWait::closed) co_return SignedOutcome{};
    if (wait == RateLimitWait::refused) co_return rateLimitedOutcome(baseKey);
    auto synchronizing = BinanceTimeSync::ensureSynchronized(baseKey, retried);
    co_await std::move(synchronizing);
    if (!guard) co_return SignedOutcome{};
    ValueMap signedParams = params;
    signedParams[QStringLiteral("timestamp")] =
        Value(QString::number(BinanceTimeSync::currentTimestampMsCached(baseKey)));
    signedParams[QStringLiteral("recvWindow")] = Value(kRecvWindowMs);
    // Sent exactly as signed: no query parameters for the client to re-encode.
    const QString url = baseUrl + path + QLatin1Char('?') + binance::signedQueryText(signedParams, apiSecret);
    const Value headers = Value::object({{QStringLiteral("X-MBX-APIKEY"), Value(apiKey)}});
    SignedOutcome outcome;
    outcome.sent = true;
    std::optional<HttpFailure> failure;
    std::optional<qint64> waitMs;
    try {
      auto sending = binance::sendSignedHttp(method, url, headers, context);
      const HttpServiceResponse<Value> response = co_await std::move(sending);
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
      if (error.response()) {
        waitMs = retryAfterMs(error.response()->headers.value(QStringLiteral("retry-after")), clock().nowMs());
      }
      if (waitMs) outcome.retryAfter = QString::number((*waitMs + 999) / 1000);
    }
    // The caller still gets the answer; only the service's own state waits on it.
    if (!guard) co_return outcome;
    noteRateLimit(baseKey, outcome.failureStatus, waitMs);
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

QCoro::Task<exchange_shared::WriteAnswer> BinanceService::signedOrderWrite(QString method, SecretText apiKey,
                                                                         SecretText apiSecret, QString baseKey,
                                                                         QString path, ValueMap params,
                                                                         CallContext context) {
  exchange_shared::WriteAnswer answer;
  answer.sent = false;
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return answer;
  SignedOutcome outcome;
  try {
    auto sending = signedRequest(std::move(method), QStringLiteral("order-write"), std::move(apiKey),
                                 std::move(apiSecret), std::move(baseKey), std::move(path), std::move(params),
                                 std::move(context));
    outcome = co_await std::move(sending);
  } catch (...) {
    // Only a missing exchange-table entry raises, before anything is sent.
    answer.text = describeException(std::current_exception());
    co_return answer;
  }
  answer.sent = outcome.sent;
  if (outcome.answered) {
    answer.status = 200;
    if (outcome.data.isMap() || outcome.data.isList()) {
      answer.body = outcome.data;
    } else if (outcome.data.isString()) {
      answer.text = outcome.data.stringRef();
    }
    co_return answer;
  }
  answer.status = outcome.failureStatus;
  if (outcome.errorBody.isMap() || outcome.errorBody.isList()) answer.body = outcome.errorBody;
  answer.text = outcome.failureText;
  answer.retryAfter = outcome.retryAfter;
  co_return answer;
}

QCoro::Task<BinanceSignedResult<ValueMap>> BinanceService::signedGetMap(SecretText apiKey, SecretText apiSecret,
                                                                        QString baseKey, QString path) {
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return {};
  auto signedRequestTask =
      signedRequest(QStringLiteral("GET"), QStringLiteral("signed-get-map"), apiKey, apiSecret, baseKey, path, {});
  const SignedOutcome outcome = co_await std::move(signedRequestTask);
  if (outcome.answered) co_return {mapOf(outcome.data), outcome.data.isMap()};
  debugPrint(QStringLiteral("Binance signed GET map error(path=%1): %2").arg(path, outcome.failureText));
  co_return {mapOf(outcome.errorBody), false};
}

QCoro::Task<BinanceSignedResult<ValueList>> BinanceService::signedGetList(SecretText apiKey, SecretText apiSecret,
                                                                          QString baseKey, QString path,
                                                                          ValueMap query, bool suppress400Log) {
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return {};
  auto signedRequestTask = signedRequest(QStringLiteral("GET"), QStringLiteral("signed-get"), apiKey, apiSecret,
                                         baseKey, path, std::move(query));
  const SignedOutcome outcome = co_await std::move(signedRequestTask);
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
  auto signedRequestTask = signedRequest(QStringLiteral("POST"), QStringLiteral("signed-post-map"), apiKey, apiSecret,
                                         QStringLiteral("futures_usdt_http"), path, std::move(params));
  const SignedOutcome outcome = co_await std::move(signedRequestTask);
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
  auto signedRequestTask = signedRequest(QStringLiteral("DELETE"), QStringLiteral("signed-delete"), apiKey, apiSecret,
                                         baseKey, path, std::move(params));
  const SignedOutcome outcome = co_await std::move(signedRequestTask);
  if (outcome.answered) co_return {mapOf(outcome.data), outcome.data.isMap()};
  debugPrint(QStringLiteral("Binance signed DELETE error: %1").arg(outcome.failureText));
  co_return {mapOf(outcome.errorBody), false};
}

QCoro::Task<ValueList> BinanceService::fetchSignedList(SecretText apiKey, SecretText apiSecret, QString baseKey,
                                                       QString path, ValueMap query, CallContext context,
                                                       On400 on400) {
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return ValueList{};
  auto signedRequestTask = signedRequest(QStringLiteral("GET"), QStringLiteral("signed-get"), apiKey, apiSecret,
                                         baseKey, path, std::move(query), context);
  const SignedOutcome outcome = co_await std::move(signedRequestTask);
  if (outcome.answered) {
    if (outcome.data.isList()) co_return outcome.data.asList();
    // A 2xx body that is no list: Binance's error object or nothing readable.
    const QString reason = outcome.data.isMap() ? resolveApiError(outcome.data)
                                                : QStringLiteral("the answer is not a list");
    debugPrint(QStringLiteral("Binance signed GET error(path=%1): %2").arg(path, reason));
    throw Error(tr(QStringLiteral("binance_api_request_failed")) + QStringLiteral(" (") + path +
                QStringLiteral("): ") + reason);
  }
  const int status = outcome.failureStatus;
  if (status == 400 && on400 == On400::emptyQuiet) co_return ValueList{};
  QString reason;
  if (status == 429 || status == 418) {
    reason = binance::rateLimitText(status, outcome.retryAfter.trimmed());
  } else if (outcome.errorBody.isMap()) {
    reason = resolveApiError(outcome.errorBody);
  } else {
    reason = outcome.failureText.isEmpty() ? kNoAnswerText : outcome.failureText;
  }
  debugPrint(QStringLiteral("Binance signed GET error(path=%1): %2").arg(path, reason));
  if (status == 400 && on400 == On400::emptyLogged) co_return ValueList{};
  throw Error(tr(QStringLiteral("binance_api_request_failed")) + QStringLiteral(" (") + path + QStringLiteral("): ") +
              reason);
}

void BinanceService::throwIfClosed(const LifetimeGuard& guard, const QString& path) {
  if (guard) return;
  throw Error(tr(QStringLiteral("binance_api_request_failed")) + QStringLiteral(" (") + path +
              QStringLiteral("): the service closed"));
}

void BinanceService::noteRateLimit(const QString& baseKey, int status, std::optional<qint64> retryAfterMs) {
  if (status != 429 && status != 418) return;
  const qint64 waitMs = retryAfterMs.value_or(kDefaultRetryAfterMs);
  const qint64 until = clock().nowMs() + waitMs;
  if (until <= rateLimitHolds_.value(baseKey).untilMs) return;
  rateLimitHolds_.insert(baseKey, RateLimitHold{until, status});
  debugPrint(QStringLiteral("[Binance][rate-limit][hold] baseKey=%1 status=%2 waitMs=%3")
                 .arg(baseKey, QString::number(status), QString::number(waitMs)));
}

QCoro::Task<BinanceService::RateLimitWait> BinanceService::waitForRateLimit(QString baseKey, qint64 maxWaitMs) {
  const LifetimeGuard guard = lifetime_.guard();
  // A 429 met meanwhile may move the end while this waits.
  for (qint64 left = rateLimitHolds_.value(baseKey).untilMs - clock().nowMs(); left > 0;
       left = rateLimitHolds_.value(baseKey).untilMs - clock().nowMs()) {
    if (left > maxWaitMs) co_return RateLimitWait::refused;
    co_await scheduler().delay(left);
    if (!guard) co_return RateLimitWait::closed;
  }
  co_return RateLimitWait::ready;
}

BinanceService::SignedOutcome BinanceService::rateLimitedOutcome(const QString& baseKey) const {
  const RateLimitHold hold = rateLimitHolds_.value(baseKey);
  const qint64 leftMs = std::max<qint64>(0, hold.untilMs - clock().nowMs());
  SignedOutcome outcome;
  outcome.failureStatus = hold.status;
  outcome.retryAfter = QString::number((leftMs + 999) / 1000);
  outcome.failureText = binance::rateLimitText(hold.status, outcome.retryAfter);
  debugPrint(QStringLiteral("[Binance][rate-limit][refused] baseKey=%1 leftMs=%2").arg(baseKey, QString::number(leftMs)));
  return outcome;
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
