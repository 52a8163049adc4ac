#include "exchanges/okx/user_streams/okx_trade_socket.h"

#include "common/utils/value_readers.h"
#include "exchanges/okx/spot/okx_order_rest.h"
#include "exchanges/okx/signing/okx_ws_login.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"

#include <chrono>
#include <exception>

namespace kw::okx {

namespace {

QString trimmed(const Value& value) { return value.isNull() ? QString() : value_readers::valueText(value).trimmed(); }

}  // namespace

WebSocketConnectOptions tradeSocketOptions() {
  WebSocketConnectOptions options;
  options.appPingInterval = std::chrono::milliseconds(25000);
  options.appPingMessage = QStringLiteral("ping");
  options.appPongMessage = QStringLiteral("pong");
  options.appPongTimeout = std::chrono::milliseconds(40000);
  return options;
}

std::optional<QString> tradeReplyId(const Value& frame) {
  const Value* id = frame.isMap() ? frame.find(QStringLiteral("id")) : nullptr;
  if (!id || id->isNull()) return std::nullopt;
  const QString text = trimmed(*id);
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

Value ordersSubscription(const QString& instType) {
  const Value arg = Value::object({{QStringLiteral("channel"), QStringLiteral("orders")}, {QStringLiteral("instType"), instType}});
  return Value::object({{QStringLiteral("op"), QStringLiteral("subscribe")}, {QStringLiteral("args"), ValueList{arg}}});
}

QCoro::Task<bool> logInTradeSocket(OkxWsLogin& login, QString key, OrderAccount account, QString label) {
  try {
    auto loggingIn = login.login(key, account.apiKey, account.apiPassphrase, account.apiSecret, label,
                                 {.replyWaitMs = kTradeLoginReplyMs, .attempts = 1});
    co_await std::move(loggingIn);
    co_return true;
  } catch (...) {
    // A refusal's reply holds no credential; the login frame is never
    // printed.
    debugPrint(QStringLiteral("[OKX][") + label + QStringLiteral("][WS][login] failed: ") +
               describeException(std::current_exception()));
  }
  co_return false;
}

bool isAcceptedTradeReply(const Value& reply) {
  if (!reply.isMap()) return false;
  const QString code = trimmed(reply.get(QStringLiteral("code")));
  const QString sCode = trimmed(firstDataItem(reply).get(QStringLiteral("sCode")));
  if (!code.isEmpty() && code != u"0") return false;
  if (!sCode.isEmpty() && sCode != u"0") return false;
  return sCode == u"0" || code == u"0";
}

}  // namespace kw::okx
