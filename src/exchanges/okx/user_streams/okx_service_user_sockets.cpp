#include "common/utils/trade_platform.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/shared/socket_close_on_exit.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"

namespace kw {

namespace {

const QString kOkx = QStringLiteral("OKX");

Value channel(const char* name, const char* instType = nullptr) {
  Value arg = Value::object({{QStringLiteral("channel"), QString::fromLatin1(name)}});
  if (instType) arg.mutableMap()[QStringLiteral("instType")] = QString::fromLatin1(instType);
  return arg;
}

Value subscribeFrame(const ValueList& args) {
  return Value::object({{QStringLiteral("op"), QStringLiteral("subscribe")}, {QStringLiteral("args"), args}});
}

ValueList balanceChannels() { return {channel("account"), channel("balance_and_position")}; }

QString userSuffix(bool isFutures) {
  return isFutures ? QStringLiteral("_okx_futures_user") : QStringLiteral("_okx_spot_user");
}

QString flagText(bool flag) { return flag ? QStringLiteral("true") : QStringLiteral("false"); }

bool futuresMode() {
  ConfigService* config = tryFind<ConfigService>();
  return config && config->marketMode().current() == QLatin1String("Futures");
}

}  // namespace

okx::OkxWsLogin& OkxService::wsLogin() {
  if (!wsLogin_) wsLogin_ = std::make_unique<okx::OkxWsLogin>(WebSocketService::to());
  return *wsLogin_;
}

QString OkxService::resolveUserWsUrl() {
  for (const char* key : {"spot_user_ws", "futures_user_ws"}) {
    try {
      const QString url = TradePlatform::getPlatformValue(QString::fromLatin1(key), kOkx).trimmed();
      if (!url.isEmpty()) return url;
    } catch (...) {
      // An empty column: the next one, then OKX's own address.
    }
  }
  return kPrivateWsUrl;
}

QString OkxService::verificationWsKey(const QString& platform, bool isFutures) {
  const QString name = platform.trimmed();
  return (name.isEmpty() ? kOkx : name + QStringLiteral("::") + kOkx) + userSuffix(isFutures);
}

QCoro::Task<std::optional<QString>> OkxService::createUserListenKey(SecretText, bool) {
  std::optional<QString> stamp = QString::number(clock().nowMs());
  co_return stamp;
}

QString OkxService::buildUserWsUrl(bool, const QString&) { return resolveUserWsUrl(); }

QString OkxService::buildUserWsKey(const QString& accountKey, bool isFutures) {
  return accountKey + userSuffix(isFutures);
}

QString OkxService::buildUserBusinessWsKey(const QString& accountKey, bool isFutures) {
  return accountKey + (isFutures ? QStringLiteral("_okx_futures_business") : QStringLiteral("_okx_spot_business"));
}

QCoro::Task<void> OkxService::initUserWs(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                         bool isFutures, QString wsKey) {
  auto login =
      wsLogin().login(wsKey, std::move(apiKey), std::move(apiPassphrase), std::move(apiSecret), QStringLiteral("user"));
  co_await std::move(login);
  ValueList args = balanceChannels();
  if (isFutures) {
    args.push_back(channel("positions", "SWAP"));
    args.push_back(channel("orders", "SWAP"));
  } else {
    args.push_back(channel("orders", "ANY"));
  }
  const Value frame = subscribeFrame(args);
  auto sending = WebSocketService::to().send(wsKey, frame);
  co_await std::move(sending);
  debugPrint(QStringLiteral("[OKX][UserWS][subscribe] isFutures=") + flagText(isFutures) + QStringLiteral(" args=") +
             json::writeText(Value(args)));
}

QCoro::Task<void> OkxService::initUserBusinessWs(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                 bool isFutures, QString wsKey) {
  auto login = wsLogin().login(wsKey, std::move(apiKey), std::move(apiPassphrase), std::move(apiSecret),
                               QStringLiteral("business"));
  co_await std::move(login);
  const ValueList args{channel("orders-algo", "ANY")};
  const Value frame = subscribeFrame(args);
  auto sending = WebSocketService::to().send(wsKey, frame);
  co_await std::move(sending);
  debugPrint(QStringLiteral("[OKX][UserWS][business subscribe] isFutures=") + flagText(isFutures) +
             QStringLiteral(" args=") + json::writeText(Value(args)));
}

QCoro::Task<void> OkxService::requestUserBalance(SecretText, SecretText, SecretText, bool, QString wsKey) {
  const Value frame = subscribeFrame(balanceChannels());
  auto sending = WebSocketService::to().send(wsKey, frame);
  co_await std::move(sending);
}

// The check is over once it answers: the account's own session opens its
// sockets, so the check's socket is closed on every way out.
QCoro::Task<bool> OkxService::loginHandle(AccountLoginRequest account) {
  const SecretText apiKey(account.apiKey.reveal().trimmed());
  const SecretText apiSecret(account.apiSecret.reveal().trimmed());
  const SecretText apiPassphrase(account.apiPassphrase.reveal().trimmed());
  if (apiKey.isEmpty() || apiSecret.isEmpty() || apiPassphrase.isEmpty()) co_return false;
  const bool isFutures = futuresMode();
  const QString key = verificationWsKey(account.platform, isFutures);
  const LifetimeGuard alive = lifetime_.guard();
  try {
    auto listenKey = createUserListenKey(apiKey, isFutures);
    const std::optional<QString> stamp = co_await std::move(listenKey);
    if (!stamp || stamp->isEmpty()) co_return false;
    const QString url = buildUserWsUrl(isFutures, *stamp);
    if (url.isEmpty()) co_return false;
    const exchange_shared::ClosesSocketOnExit closesSocket{key};
    WebSocketConnectOptions options;
    auto connecting = WebSocketService::to().connect(key, url, std::move(options));
    co_await std::move(connecting);
    if (!alive) co_return false;
    auto init = initUserWs(apiKey, apiPassphrase, apiSecret, isFutures, key);
    co_await std::move(init);
    if (!alive) co_return false;
    auto balance = requestUserBalance(apiKey, apiPassphrase, apiSecret, isFutures, key);
    co_await std::move(balance);
    co_return static_cast<bool>(alive);
  } catch (...) {
    debugPrint(QStringLiteral("OKX loginHandle error: ") + describeException(std::current_exception()));
  }
  co_return false;
}

}  // namespace kw
