#include "exchanges/binance/binance_service.h"

#include "common/utils/trade_platform.h"
#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/futures/binance_futures_adapter.h"
#include "exchanges/binance/spot/binance_spot_order_adapter.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/settings/config_service.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service.h"
#include "services/transport/web_socket_service.h"

#include <QUrl>

namespace kw {

namespace {

const QString kPlatform = QStringLiteral("Binance");

// The user streams live on the hosts of the candle sockets: the spot one on
// its port 9443, the USDT-margined one under "/private". Taking the host from
// the exchange table lets its overrides move them together.
QString userStreamUrl(const QString& tableKey, const QString& path) {
  QUrl url(TradePlatform::getPlatformValue(tableKey, kPlatform));
  url.setPath(path);
  url.setQuery(QString());
  return url.toString();
}

struct ListenKeyRoute {
  QString baseKey;
  QString path;
  QString kind;  // for the printed lines
};

ListenKeyRoute listenKeyRoute(bool isFutures) {
  if (isFutures) return {QStringLiteral("futures_usdt_http"), QStringLiteral("/fapi/v1/listenKey"), QStringLiteral("futures")};
  return {QStringLiteral("spot_http"), QStringLiteral("/api/v3/userDataStream"), QStringLiteral("spot")};
}

Value keyQuery(const QString& listenKey) { return Value::object({{QStringLiteral("listenKey"), listenKey}}); }

Value apiKeyHeader(const SecretText& apiKey) {
  return Value::object({{QStringLiteral("X-MBX-APIKEY"), Value(apiKey)}});
}

// A failure as the lines print it: the client's texts name the kind and the
// status, never the query that holds the listen key.
QString failureTextOf(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const Error*>(&error)) return failure->text();
  return QString::fromUtf8(error.what());
}

}  // namespace

QCoro::Task<std::optional<QString>> BinanceService::createUserListenKey(SecretText apiKey, bool isFutures) {
  auto created = createListenKey(std::move(apiKey), isFutures);
  co_return co_await std::move(created);
}

QCoro::Task<std::optional<QString>> BinanceService::createListenKey(SecretText apiKey, bool isFutures) {
  const ListenKeyRoute route = listenKeyRoute(isFutures);
  try {
    const QString url = TradePlatform::getPlatformValue(route.baseKey, kPlatform) + route.path;
    const Value headers = apiKeyHeader(apiKey);
    // Binance hands back the open key when one exists: asking again is safe.
    auto posting = HttpService::to().post<Value>(url, Value(), headers, Value(), CallContext().idempotent());
    const HttpServiceResponse<Value> response = co_await std::move(posting);
    // Status 0: the network failed after the client's own attempts.
    if (response.statusCode == 0) co_return std::nullopt;
    const Value data = response.data.value_or(Value());
    if (!data.isMap()) co_return std::nullopt;
    const Value key = data.value(QStringLiteral("listenKey"));
    if (key.isNull()) co_return std::nullopt;
    co_return binance::valueText(key);
  } catch (const std::exception& error) {
    debugPrint(QStringLiteral("Binance create %1 listenKey error: %2").arg(route.kind, failureTextOf(error)));
  }
  co_return std::nullopt;
}

QCoro::Task<void> BinanceService::keepAliveUserListenKey(SecretText apiKey, bool isFutures, QString listenKey) {
  auto kept = retryKeepAlive(std::move(apiKey), isFutures, std::move(listenKey));
  co_await std::move(kept);
}

QCoro::Task<void> BinanceService::retryKeepAlive(SecretText apiKey, bool isFutures, QString listenKey) {
  const LifetimeGuard alive = userLifetime_.guard();
  const ListenKeyRoute route = listenKeyRoute(isFutures);
  const QString failureLine = QStringLiteral("Binance keepAlive ") + route.kind + QStringLiteral(" listenKey error: ");
  const Value headers = apiKeyHeader(apiKey);
  const Value query = keyQuery(listenKey);
  for (int failures = 0;;) {
    QString failureText;
    int status = 0;
    try {
      const QString url = TradePlatform::getPlatformValue(route.baseKey, kPlatform) + route.path;
      // A keep-alive only extends the key's life: repeating it is harmless.
      auto putting = HttpService::to().put<Value>(url, headers, query, CallContext().idempotent());
      const HttpServiceResponse<Value> response = co_await std::move(putting);
      if (response.statusCode != 0) co_return;
      // The client gave up on the network: a failed attempt like any other.
      failureText = kNoAnswerText;
    } catch (const HttpFailure& failure) {
      status = failure.statusCode();
      failureText = failure.text();
    } catch (const std::exception& error) {
      failureText = failureTextOf(error);
    }
    if (!alive) co_return;
    ++failures;
    // 400 and 410: the key is gone, repeating cannot bring it back.
    if (status == 400 || status == 410 || failures >= kKeepAliveAttempts) {
      debugPrint(failureLine + failureText);
      co_return;
    }
    co_await scheduler().delay(failures * kKeepAliveStepMs);
    if (!alive) co_return;
  }
}

QString BinanceService::buildUserWsUrl(bool isFutures, const QString& listenKey) {
  try {
    if (isFutures) return userStreamUrl(QStringLiteral("futures_kline_usdt_ws"), QStringLiteral("/private/ws/") + listenKey);
    return userStreamUrl(QStringLiteral("spot_kline_ws"), QStringLiteral("/ws/") + listenKey);
  } catch (const std::exception& error) {
    debugPrint(QStringLiteral("[Binance][user-ws] no user-stream address: ") + failureTextOf(error));
  }
  return {};
}

QString BinanceService::buildUserWsKey(const QString& accountKey, bool isFutures) {
  return accountKey + (isFutures ? QStringLiteral("_futures_user") : QStringLiteral("_spot_user"));
}

QString BinanceService::resolveWsApiUrl(bool isFutures) {
  if (isFutures) return BinanceFuturesAdapter::builtInAddress(QStringLiteral("futures_order_ws"));
  try {
    const QString url = TradePlatform::getPlatformValue(QStringLiteral("spot_user_ws"), kPlatform).trimmed();
    if (!url.isEmpty()) return url;
  } catch (...) {
    // A table without the key still reaches the exchange's own endpoint.
  }
  return BinanceSpotOrderAdapter::endpoint(QStringLiteral("spot_order_ws"));
}

QCoro::Task<bool> BinanceService::loginHandle(AccountLoginRequest account) {
  const LifetimeGuard alive = userLifetime_.guard();
  try {
    const SecretText apiKey(account.apiKey.reveal().trimmed());
    const SecretText apiSecret(account.apiSecret.reveal().trimmed());
    if (apiKey.isEmpty()) co_return false;
    // The key is checked before the account is accepted, in either mode.
    auto verifying = verifyApiKey(apiKey, apiSecret, SecretText());
    const Value verified = co_await std::move(verifying);
    if (!alive) co_return false;
    if (verified.value(QStringLiteral("status")) != Value(0)) {
      debugPrint(QStringLiteral("Binance loginHandle error: ") +
                 verified.value(QStringLiteral("message")).toString());
      co_return false;
    }
    ConfigService* config = tryFind<ConfigService>();
    if (!config || config->marketMode()() != QLatin1String("Futures")) co_return true;

    auto creating = createListenKey(apiKey, true);
    const std::optional<QString> listenKey = co_await std::move(creating);
    if (!alive) co_return false;
    if (!listenKey || listenKey->isEmpty()) co_return false;
    futuresListenKey_ = *listenKey;
    auto connecting = connectFuturesUserWs(*listenKey);
    co_await std::move(connecting);
    if (!alive) {
      // The service ended meanwhile: the socket it opened goes too.
      if (auto* sockets = tryFind<WebSocketService>()) spawn(sockets->close(kFuturesUserWsKey));
      co_return false;
    }
    startFuturesListenKeyKeepAlive(apiKey);
    co_return true;
  } catch (const std::exception& error) {
    debugPrint(QStringLiteral("Binance loginHandle error: ") + failureTextOf(error));
  }
  co_return false;
}

QCoro::Task<void> BinanceService::abandonLogin() {
  if (!futuresListenKey_ && !futuresUserSubscription_ && !futuresKeepAlive_.isActive()) co_return;
  futuresKeepAlive_.cancel();
  futuresUserSubscription_.reset();
  futuresListenKey_.reset();
  if (WebSocketService* sockets = tryFind<WebSocketService>()) {
    auto closing = sockets->close(kFuturesUserWsKey);
    co_await std::move(closing);
  }
}

QCoro::Task<void> BinanceService::connectFuturesUserWs(QString listenKey) {
  const LifetimeGuard alive = userLifetime_.guard();
  WebSocketService& sockets = WebSocketService::to();
  WebSocketConnectOptions options;
  // A named task: g++ 12 destroys temporaries of a co_await operand twice.
  auto connecting = sockets.connect(kFuturesUserWsKey, buildUserWsUrl(true, listenKey), std::move(options));
  co_await std::move(connecting);
  if (!alive) co_return;
  futuresUserSubscription_.reset();
  const std::shared_ptr<WebSocketFrameStream> stream = sockets.stream(kFuturesUserWsKey);
  if (!stream) co_return;
  // The account's own session reads its events; this socket only keeps the
  // key in use, so its messages, errors and end are ignored.
  futuresUserSubscription_ = std::make_unique<Lifetime>();
  stream->listen(WebSocketFrameStream::Listener{[](const WebSocketFrame&) {}, [](std::exception_ptr) {}, [] {}},
                 *futuresUserSubscription_);
}

void BinanceService::startFuturesListenKeyKeepAlive(SecretText apiKey) {
  futuresKeepAlive_.cancel();
  if (!futuresListenKey_) return;
  const LifetimeGuard alive = userLifetime_.guard();
  futuresKeepAlive_ = scheduler().periodic(kListenKeyKeepAliveMs, [this, alive, apiKey] {
    if (!alive || !futuresListenKey_) return;
    spawn(keepAliveUserListenKey(apiKey, true, *futuresListenKey_));
  });
}

void BinanceService::closeUserData() {
  futuresKeepAlive_.cancel();
  futuresUserSubscription_.reset();
  userLifetime_.release();
}

}  // namespace kw
