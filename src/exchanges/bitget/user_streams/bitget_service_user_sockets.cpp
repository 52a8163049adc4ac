#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/signing/bitget_ws_login.h"
#include "exchanges/shared/socket_close_on_exit.h"
#include "exchanges/shared/ws_payload_decoding.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/scheduler.h"
#include "services/settings/config_service.h"
#include "services/transport/web_socket_service.h"

#include <variant>

namespace kw {

namespace {

using value_readers::valueText;

QString userSuffix(bool isFutures) {
  return isFutures ? QStringLiteral("_bitget_futures_user") : QStringLiteral("_bitget_spot_user");
}

bool futuresMode() {
  ConfigService* config = tryFind<ConfigService>();
  return config && config->marketMode().current() == QLatin1String("Futures");
}

Value channelArg(const QString& instType, const char* channel, const char* idKey, const char* id) {
  return Value::object({{QStringLiteral("instType"), instType},
                        {QStringLiteral("channel"), QString::fromLatin1(channel)},
                        {QString::fromLatin1(idKey), QString::fromLatin1(id)}});
}

Value subscribeFrame(ValueList args) {
  return Value::object({{QStringLiteral("op"), QStringLiteral("subscribe")}, {QStringLiteral("args"), std::move(args)}});
}

Value accountSubscription(bool isFutures) {
  ValueList args;
  if (isFutures) {
    for (const char* type : {"USDT-FUTURES", "USDC-FUTURES"})
      args.push_back(channelArg(QString::fromLatin1(type), "account", "coin", "default"));
  } else {
    args.push_back(channelArg(QStringLiteral("SPOT"), "account", "coin", "default"));
  }
  return subscribeFrame(std::move(args));
}

Value orderSubscription(bool isFutures) {
  ValueList args;
  if (isFutures) {
    for (const QString& type : BitGetService::futuresProductTypes()) {
      for (const char* channel : {"positions", "orders", "orders-algo"})
        args.push_back(channelArg(type, channel, "instId", "default"));
    }
  } else {
    for (const char* channel : {"orders", "orders-algo"})
      args.push_back(channelArg(QStringLiteral("SPOT"), channel, "instId", "default"));
  }
  return subscribeFrame(std::move(args));
}

// The REST base whose server clock signs the socket login.
QString restBase() { return TradePlatform::getPlatformValue(QStringLiteral("spot_http"), BitGetService::kPlatformName); }

}  // namespace

QString BitGetService::resolveUserWsUrl() {
  try {
    const QString url = TradePlatform::getPlatformValue(QStringLiteral("spot_user_ws"), kPlatformName).trimmed();
    if (!url.isEmpty()) return url;
  } catch (...) {
    // The table's column is empty: the built-in address.
  }
  QString address = kPrivateWsUrl;
  const QString host = qEnvironmentVariable("KWELT_ENDPOINT_BITGET_HOST").trimmed();
  if (!host.isEmpty()) {
    const qsizetype start = address.indexOf(QLatin1String("://")) + 3;
    const qsizetype end = address.indexOf(u'/', start);
    address = address.left(start) + host + (end < 0 ? QString() : address.mid(end));
  }
  return address;
}

QCoro::Task<std::optional<QString>> BitGetService::createUserListenKey(SecretText, bool) {
  std::optional<QString> stamp = QString::number(clock().nowMs());
  co_return stamp;
}

QString BitGetService::buildUserWsUrl(bool, const QString&) { return resolveUserWsUrl(); }

QString BitGetService::buildUserWsKey(const QString& accountKey, bool isFutures) {
  return accountKey + userSuffix(isFutures);
}

QCoro::Task<void> BitGetService::initUserWs(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                            bool isFutures, QString wsKey) {
  auto login = bitget::loginPrivateSocket(WebSocketService::to(), wsKey, std::move(apiKey), std::move(apiPassphrase),
                                          std::move(apiSecret), restBase());
  co_await std::move(login);
  auto account = WebSocketService::to().send(wsKey, accountSubscription(isFutures));
  co_await std::move(account);
  auto orders = WebSocketService::to().send(wsKey, orderSubscription(isFutures));
  co_await std::move(orders);
}

QCoro::Task<void> BitGetService::requestUserBalance(SecretText, SecretText, SecretText, bool isFutures,
                                                    QString wsKey) {
  auto sending = WebSocketService::to().send(wsKey, accountSubscription(isFutures));
  co_await std::move(sending);
}

// The check is over once it answers: the account's own session opens its
// socket, so the check's socket is closed on every way out.
QCoro::Task<bool> BitGetService::loginHandle(AccountLoginRequest account) {
  const SecretText apiKey(account.apiKey.reveal().trimmed());
  const SecretText apiSecret(account.apiSecret.reveal().trimmed());
  const SecretText apiPassphrase(account.apiPassphrase.reveal().trimmed());
  if (apiKey.isEmpty() || apiSecret.isEmpty() || apiPassphrase.isEmpty()) co_return false;
  const bool isFutures = futuresMode();
  try {
    auto balances = fetchUserBalanceList(apiKey, apiPassphrase, apiSecret, isFutures);
    if ((co_await std::move(balances)).empty()) co_return false;
    const QString platform = account.platform.isNull() ? kPlatformName : account.platform.trimmed();
    const QString session = platform.isEmpty() ? kPlatformName : platform + QStringLiteral("::") + kPlatformName;
    auto listenKey = createUserListenKey(apiKey, isFutures);
    const std::optional<QString> stamp = co_await std::move(listenKey);
    if (!stamp || stamp->isEmpty()) co_return false;
    const QString url = resolveUserWsUrl();
    if (url.isEmpty()) co_return false;
    const QString key = buildUserWsKey(session, isFutures);
    const exchange_shared::ClosesSocketOnExit closesSocket{key};
    WebSocketConnectOptions options = socketOptions(false);
    auto connecting = WebSocketService::to().connect(key, url, std::move(options));
    co_await std::move(connecting);
    auto init = initUserWs(apiKey, apiPassphrase, apiSecret, isFutures, key);
    co_await std::move(init);
    co_return true;
  } catch (...) {
    debugPrint(QStringLiteral("Bitget loginHandle error: ") + describeException(std::current_exception()));
  }
  co_return false;
}

void BitGetService::handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) {
  const exchange_shared::WsPayload payload = exchange_shared::decodeWsPayload(frame);
  const Value* message = std::get_if<Value>(&payload);
  if (!message || !message->isMap() || message->contains(QStringLiteral("event"))) return;
  const Value arg = message->value(QStringLiteral("arg"));
  if (!arg.isMap()) return;
  const QString instType = valueText(arg.value(QStringLiteral("instType"))).trimmed().toUpper();
  const bool spot = instType.isEmpty() ? !isFutures : instType == QLatin1String("SPOT");
  if (spot) handleSpotUserEvent(accountKey, *message);
  else handleFuturesUserEvent(accountKey, *message);
}

}  // namespace kw
