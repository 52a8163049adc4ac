#include "exchanges/htx/futures/htx_swap_trade_socket.h"

#include "common/i18n/translation.h"
#include "common/utils/trade_platform.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/signing/htx_signing.h"
#include "exchanges/htx/signing/htx_trade_socket_guard.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/scheduler.h"
#include "services/platform/order_ws_session.h"

#include <QStringBuilder>
#include <QUrl>

#include <cmath>

namespace kw::htx {

namespace {

using exchange_shared::firstPresent;

const QString kDefaultTradeUrl = QStringLiteral("wss://api.hbdm.com/linear-swap-trade");
const QString kTradePath = QStringLiteral("/linear-swap-trade");

// A field of the answer, else of its "data" map.
Value answerOrData(const Value& answer, std::initializer_list<const char*> keys) {
  Value found = firstPresent(answer, keys);
  if (found.isNull()) found = firstPresent(answer.get(QStringLiteral("data")), keys);
  return found;
}

std::optional<qint64> codeOf(const Value& answer) {
  return parseIntOrNull(answerOrData(answer, {"err-code", "err_code", "code"}));
}

QString messageOf(const Value& answer) {
  const Value message = answerOrData(answer, {"err-msg", "err_msg", "message", "msg"});
  return message.isNull() ? QString() : value_readers::valueText(message).trimmed();
}

}  // namespace

QString buildOrderWsKey(const OrderAccount& account) {
  return QStringLiteral("order_ws_HTX_futures_") + OrderWsSession::accountPart(account);
}

QString resolveFuturesOrderWsUrl() { return resolveTradeWsUrl(QStringLiteral("futures_order_ws"), kDefaultTradeUrl); }

QString signedTradePath(const QString& url) { return signedPathOf(url, kTradePath); }

Value buildOrderWsAuthPayload(const SecretText& apiKey, const SecretText& apiSecret, const QString& url) {
  const QString key = apiKey.reveal().trimmed();
  const QString timestamp = formatTimestampUtc();
  const SignedParams params = authParams(SecretText(key), timestamp);
  const QString signature = buildSignature(QUrl(url).host(), QStringLiteral("GET"), params, signedTradePath(url),
                                           SecretText(apiSecret.reveal().trimmed()));
  return Value::object({{QStringLiteral("op"), QStringLiteral("auth")},
                        {QStringLiteral("type"), QStringLiteral("api")},
                        {QStringLiteral("AccessKeyId"), key},
                        {QStringLiteral("SignatureMethod"), QStringLiteral("HmacSHA256")},
                        {QStringLiteral("SignatureVersion"), QStringLiteral("2")},
                        {QStringLiteral("Timestamp"), timestamp},
                        {QStringLiteral("Signature"), signature}});
}

QString buildRequestId() {
  const qint64 us = kw::clock().nowUs();
  return u"htx-" % QString::number(us / 1000) % u'-' % QString::number(us % 1000000);
}

std::optional<QString> extractOrderWsCid(const Value& answer) {
  if (!answer.isMap()) return std::nullopt;
  Value cid = answer.get(QStringLiteral("cid"));
  if (cid.isNull()) cid = answer.get(QStringLiteral("data")).get(QStringLiteral("cid"));
  const QString text = cid.isNull() ? QString() : value_readers::valueText(cid).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

bool isOrderWsAckForRequest(const Value& answer, const QString& requestId) {
  const std::optional<QString> cid = extractOrderWsCid(answer);
  return cid && *cid == requestId;
}

std::optional<Value> pingAnswer(const Value& message, qint64 nowMs) {
  if (!message.isMap()) return std::nullopt;
  if (const Value* ping = message.find(QStringLiteral("ping")); ping && !ping->isNull())
    return Value::object({{QStringLiteral("pong"), *ping}});
  if (value_readers::valueText(message.get(QStringLiteral("op"))) != u"ping") return std::nullopt;
  const Value& ts = message.get(QStringLiteral("ts"));
  return Value::object(
      {{QStringLiteral("op"), QStringLiteral("pong")}, {QStringLiteral("ts"), ts.isNull() ? Value(nowMs) : ts}});
}

bool isAuthAnswer(const Value& message) {
  return message.isMap() && value_readers::valueText(message.get(QStringLiteral("op"))) == u"auth";
}

bool isAuthAccepted(const Value& answer) {
  const std::optional<qint64> code = parseIntOrNull(firstPresent(answer, {"err-code", "err_code", "code"}));
  if (code && (*code == 0 || *code == 200 || *code == 2005)) return true;
  if (value_readers::valueText(answer.get(QStringLiteral("status"))).toLower() == u"ok") return true;
  const Value messageValue = firstPresent(answer, {"err-msg", "err_msg", "msg", "message"});
  const QString message = messageValue.isNull() ? QString() : value_readers::valueText(messageValue).toLower();
  return message.contains(u"repeat auth") || message.contains(u"already authenticated") ||
         message.contains(u"connection has been authenticated");
}

Value decodeTradeFrame(const WebSocketFrame& frame) {
  // Read once for all the socket's listeners; a text that is no JSON is
  // kept as text.
  if (std::optional<Value> decoded = decodeFrameJson(frame)) return std::move(*decoded);
  if (const auto* text = std::get_if<QString>(&frame)) return Value(*text);
  return {};
}

std::optional<qint64> parseIntOrNull(const Value& value) { return value_readers::toInt(value); }

bool isOrderWsSuccess(const Value& answer) {
  if (!answer.isMap()) return false;
  if (const std::optional<qint64> code = codeOf(answer)) return *code == 0 || *code == 200;
  return value_readers::valueText(answerOrData(answer, {"status"})).toLower() == u"ok";
}

bool isInvalidWsOpError(const Value& answer) {
  return answer.isMap() && codeOf(answer) == 2001 && messageOf(answer).toLower().contains(u"invalid.op/ch");
}

QString extractOrderWsMessage(const Value& answer) {
  if (!answer.isMap()) return tr(QStringLiteral("htx_ws_order_failed"));
  const QString message = messageOf(answer);
  const Value codeValue = answerOrData(answer, {"err-code", "err_code", "code"});
  const QString code = codeValue.isNull() ? QString() : value_readers::valueText(codeValue).trimmed();
  if (!message.isEmpty() && !code.isEmpty()) return message + QStringLiteral(" (code=") + code + QLatin1Char(')');
  if (!message.isEmpty()) return message;
  if (!code.isEmpty()) return tr(QStringLiteral("htx_ws_order_failed_with_code"), {{QStringLiteral("code"), code}});
  return tr(QStringLiteral("htx_ws_order_failed"));
}

}  // namespace kw::htx
