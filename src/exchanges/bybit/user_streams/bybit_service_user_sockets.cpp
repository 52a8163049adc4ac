#include "common/utils/trade_platform.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/bybit/signing/bybit_ws_auth.h"
#include "exchanges/shared/socket_close_on_exit.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

const QString kByBit = QStringLiteral("ByBit");

Value subscribeFrame(const QString& topic) {
  return Value::object({{QStringLiteral("op"), QStringLiteral("subscribe")}, {QStringLiteral("args"), ValueList{topic}}});
}

QString userSuffix(bool isFutures) {
  return isFutures ? QStringLiteral("_bybit_futures_user") : QStringLiteral("_bybit_spot_user");
}

bool futuresMode() {
  ConfigService* config = tryFind<ConfigService>();
  return config && config->marketMode().current() == QLatin1String("Futures");
}

// The login answer for a diagnostic line: its op, success and message,
// never the frame that was sent.
QString describeAuthAnswer(const std::optional<Value>& answer) {
  return answer ? json::writeText(*answer) : QString();
}

}  // namespace

QString ByBitService::resolveUserWsUrl(bool isFutures) {
  try {
    const QString url =
        TradePlatform::getPlatformValue(isFutures ? QStringLiteral("futures_user_ws") : QStringLiteral("spot_user_ws"),
                                        kByBit)
            .trimmed();
    if (!url.isEmpty()) return url;
  } catch (...) {
    // An empty column: Bybit's own address.
  }
  return kPrivateWsUrl;
}

QString ByBitService::verificationWsKey(const QString& platform, bool isFutures) {
  const QString name = platform.trimmed();
  return (name.isEmpty() ? kByBit : name + QStringLiteral("::") + kByBit) + userSuffix(isFutures);
}

QCoro::Task<std::optional<QString>> ByBitService::createUserListenKey(SecretText, bool) {
  std::optional<QString> stamp = QString::number(clock().nowMs());
  co_return stamp;
}

QString ByBitService::buildUserWsUrl(bool isFutures, const QString&) { return resolveUserWsUrl(isFutures); }

bool ByBitService::isUserWsAuthed(const QString& wsKey) const {
  const auto found = userWsAuthed_.find(wsKey);
  if (found == userWsAuthed_.end() || !found->second) return false;
  auto* sockets = tryFind<WebSocketService>();
  return sockets && sockets->isConnected(wsKey);
}

QCoro::Task<void> ByBitService::initUserWs(SecretText apiKey, SecretText, SecretText apiSecret, bool isFutures,
                                           QString wsKey) {
  userWsAuthed_[wsKey] = false;
  const LifetimeGuard alive = lifetime_.guard();
  WebSocketService& sockets = WebSocketService::to();
  auto first = bybit::exchangeWsAuth(sockets, wsKey, bybit::buildWsAuthFrame(apiKey, apiSecret, clock().nowMs()));
  std::optional<Value> answer = co_await std::move(first);
  if (!alive) co_return;
  if (answer && !bybit::isWsAuthSuccess(*answer) && bybit::isWsAuthParamsError(*answer)) {
    auto retry =
        bybit::exchangeWsAuth(sockets, wsKey, bybit::buildWsAuthRetryFrame(apiKey, apiSecret, clock().nowMs()));
    answer = co_await std::move(retry);
    if (!alive) co_return;
  }
  if (!answer || !bybit::isWsAuthSuccess(*answer)) {
    debugPrint(QStringLiteral("[Bybit] WS login failed: socket=") + wsKey + QStringLiteral(" answer=") +
               describeAuthAnswer(answer));
    co_return;
  }
  userWsAuthed_[wsKey] = true;
  QStringList topics{QStringLiteral("wallet"), QStringLiteral("order")};
  if (isFutures) topics << QStringLiteral("position");
  topics << QStringLiteral("execution");
  for (const QString& topic : topics) {
    auto sending = sockets.send(wsKey, subscribeFrame(topic));
    co_await std::move(sending);
    if (!alive) co_return;
  }
}

QCoro::Task<void> ByBitService::requestUserBalance(SecretText, SecretText, SecretText, bool, QString wsKey) {
  if (!isUserWsAuthed(wsKey)) co_return;
  auto sending = WebSocketService::to().send(wsKey, subscribeFrame(QStringLiteral("wallet")));
  co_await std::move(sending);
}

// The key is judged over REST first; the check's socket is closed on every
// way out once it answered: the account's own session opens its sockets.
QCoro::Task<bool> ByBitService::loginHandle(AccountLoginRequest account) {
  const SecretText apiKey(account.apiKey.reveal().trimmed());
  const SecretText apiSecret(account.apiSecret.reveal().trimmed());
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return false;
  const bool isFutures = futuresMode();
  const QString key = verificationWsKey(account.platform, isFutures);
  const LifetimeGuard alive = lifetime_.guard();
  try {
    auto verifying = verifyApiKey(apiKey, apiSecret, SecretText());
    const Value verified = co_await std::move(verifying);
    if (!alive || verified.value(QStringLiteral("status")).toInt(1) != 0) co_return false;
    const QString url = buildUserWsUrl(isFutures, QString());
    if (url.isEmpty()) co_return false;
    const exchange_shared::ClosesSocketOnExit closesSocket{key};
    auto connecting = WebSocketService::to().connect(key, url, WebSocketConnectOptions{});
    co_await std::move(connecting);
    if (!alive) co_return false;
    auto init = initUserWs(apiKey, SecretText(), apiSecret, isFutures, key);
    co_await std::move(init);
    if (!alive || !isUserWsAuthed(key)) co_return false;
    auto balance = requestUserBalance(apiKey, SecretText(), apiSecret, isFutures, key);
    co_await std::move(balance);
    co_return static_cast<bool>(alive);
  } catch (...) {
    debugPrint(QStringLiteral("Bybit loginHandle error: ") + describeException(std::current_exception()));
  }
  co_return false;
}

}  // namespace kw
