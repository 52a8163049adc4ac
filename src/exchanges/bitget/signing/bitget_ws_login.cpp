#include "exchanges/bitget/signing/bitget_ws_login.h"

#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/bitget/signing/bitget_signing.h"
#include "exchanges/bitget/signing/bitget_time_sync.h"
#include "exchanges/shared/private_socket_login.h"
#include "foundation/errors.h"

namespace kw::bitget {

namespace {

QString eventOf(const Value& message) {
  return value_readers::valueText(message.value(QStringLiteral("event"))).trimmed().toLower();
}

}  // namespace

QString wsLoginSign(const SecretText& secret, const QString& timestamp) {
  return signRequest(QString(), QStringLiteral("GET"), QStringLiteral("/user/verify"), secret, timestamp);
}

QString buildWsLoginFrame(const SecretText& apiKey, const SecretText& passphrase, const SecretText& secret,
                          const QString& timestamp) {
  return exchange_shared::passphraseLoginFrame(apiKey, passphrase, timestamp, wsLoginSign(secret, timestamp));
}

bool isWsLoginReply(const Value& message) {
  if (!message.isMap()) return false;
  const QString event = eventOf(message);
  return event == QLatin1String("login") || event == QLatin1String("error");
}

bool isWsLoginSuccess(const Value& message) {
  if (!message.isMap() || eventOf(message) != QLatin1String("login")) return false;
  const QString code = value_readers::valueText(message.value(QStringLiteral("code"))).trimmed();
  return code.isEmpty() || code == QLatin1String("0");
}

QCoro::Task<void> loginPrivateSocket(WebSocketService& sockets, QString wsKey, SecretText apiKey,
                                     SecretText passphrase, SecretText secret, QString restBase,
                                     qint64 replyWaitMs) {
  auto stamping = BitgetTimeSync::currentTimestampMs(restBase);
  const QString timestamp = QString::number(co_await std::move(stamping));
  const Value frame(buildWsLoginFrame(apiKey, passphrase, secret, timestamp));
  auto waiting = exchange_shared::sendAndAwaitReply(sockets, wsKey, frame, isWsLoginReply, replyWaitMs);
  const exchange_shared::WsReplyOutcome heard = co_await std::move(waiting);
  if (heard.noStream) throw Error(QStringLiteral("Bitget private WS has no stream"));
  if (heard.reply) {
    if (!isWsLoginSuccess(*heard.reply)) throw Error(resolveApiError(*heard.reply));
    co_return;
  }
  if (heard.closed) throw Error(QStringLiteral("Bitget private WS closed before the login answer"));
  throw Error(QStringLiteral("Bitget private WS login timed out"));
}

}  // namespace kw::bitget
