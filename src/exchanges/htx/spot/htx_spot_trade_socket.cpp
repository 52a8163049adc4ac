#include "exchanges/htx/spot/htx_spot_trade_socket.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_trade_socket.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/signing/htx_signing.h"
#include "exchanges/htx/signing/htx_trade_socket_guard.h"
#include "foundation/scheduler.h"
#include "services/platform/order_ws_session.h"

#include <QUrl>

namespace kw::htx {

namespace {

using value_readers::valueText;

const QString kDefaultSpotTradeUrl = QStringLiteral("wss://api.huobi.pro/ws/trade");
const QString kSpotTradePath = QStringLiteral("/ws/trade");

QString trimmedLower(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed().toLower(); }

QString fieldText(const Value& answer, std::initializer_list<const char*> keys) {
  const Value found = firstPresent(answer, keys);
  return found.isNull() ? QString() : valueText(found).trimmed();
}

}  // namespace

QString buildSpotOrderWsKey(const OrderAccount& account) {
  return QStringLiteral("order_ws_HTX_spot_") + OrderWsSession::accountPart(account);
}

QString resolveSpotOrderWsUrl() { return htx::resolveTradeWsUrl(QStringLiteral("spot_order_ws"), kDefaultSpotTradeUrl); }

Value buildSpotOrderWsAuthPayload(const SecretText& apiKey, const SecretText& apiSecret, const QString& url) {
  const QString key = apiKey.reveal().trimmed();
  const QString timestamp = formatTimestampUtc();
  const SignedParams params{{QStringLiteral("accessKey"), key},
                            {QStringLiteral("signatureMethod"), QStringLiteral("HmacSHA256")},
                            {QStringLiteral("signatureVersion"), QStringLiteral("2.1")},
                            {QStringLiteral("timestamp"), timestamp}};
  const QString signature = buildSignature(QUrl(url).host(), QStringLiteral("GET"), params, signedPathOf(url, kSpotTradePath),
                                           SecretText(apiSecret.reveal().trimmed()));
  return Value::object({{QStringLiteral("action"), QStringLiteral("req")},
                        {QStringLiteral("ch"), QStringLiteral("auth")},
                        {QStringLiteral("params"), Value::object({{QStringLiteral("authType"), QStringLiteral("api")},
                                                                  {QStringLiteral("accessKey"), key},
                                                                  {QStringLiteral("signatureMethod"), QStringLiteral("HmacSHA256")},
                                                                  {QStringLiteral("signatureVersion"), QStringLiteral("2.1")},
                                                                  {QStringLiteral("timestamp"), timestamp},
                                                                  {QStringLiteral("signature"), signature}})}});
}

QString buildSpotRequestId() {
  // Two ids never repeat, even within one microsecond: an order without a
  // client id of its own takes one made from its request id.
  static qint64 lastUs = 0;
  const qint64 us = std::max(kw::clock().nowUs(), lastUs + 1);
  lastUs = us;
  return QStringLiteral("htx-spot-") + QString::number(us / 1000) + QLatin1Char('-') + QString::number(us % 1000000);
}

std::optional<QString> extractSpotOrderWsCid(const Value& answer) {
  if (!answer.isMap()) return std::nullopt;
  const QString cid = fieldText(answer, {"cid"});
  if (cid.isEmpty()) return std::nullopt;
  return cid;
}

bool isSpotAuthAnswer(const Value& message) {
  return message.isMap() && trimmedLower(message.get(QStringLiteral("action"))) == u"req" &&
         trimmedLower(message.get(QStringLiteral("ch"))) == u"auth";
}

bool isSpotAuthAccepted(const Value& answer) {
  const QString message = trimmedLower(firstPresent(answer, {"message", "msg", "err-msg", "err_msg"}));
  if (message.contains(u"already authenticated") || message.contains(u"repeat auth") ||
      message.contains(u"has been authenticated"))
    return true;
  const std::optional<qint64> code = parseIntOrNull(answer.get(QStringLiteral("code")));
  if (code && (*code == 200 || *code == 0)) return true;
  return trimmedLower(answer.get(QStringLiteral("status"))) == u"ok";
}

std::optional<Value> spotPingAnswer(const Value& message, qint64 nowMs) {
  if (!message.isMap()) return std::nullopt;
  if (const Value* ping = message.find(QStringLiteral("ping")); ping && !ping->isNull())
    return Value::object({{QStringLiteral("pong"), *ping}});
  if (trimmedLower(message.get(QStringLiteral("action"))) != u"ping") return std::nullopt;
  const Value& data = message.get(QStringLiteral("data"));
  const Value* ts = data.isMap() ? data.find(QStringLiteral("ts")) : nullptr;
  return Value::object({{QStringLiteral("action"), QStringLiteral("pong")},
                        {QStringLiteral("data"), Value::object({{QStringLiteral("ts"), ts ? *ts : Value(nowMs)}})}});
}

bool isSpotOrderWsSuccess(const Value& answer) {
  if (!answer.isMap()) return false;
  if (const std::optional<qint64> code = parseIntOrNull(firstPresent(answer, {"code", "err-code", "err_code"})))
    return *code == 0 || *code == 200;
  return trimmedLower(answer.get(QStringLiteral("status"))) == u"ok";
}

bool isSpotOpNotOffered(const Value& answer) {
  if (!answer.isMap() || isSpotOrderWsSuccess(answer)) return false;
  const QString message = trimmedLower(firstPresent(answer, {"message", "msg", "err-msg", "err_msg"}));
  return message.contains(u"invalid.op") || message.contains(u"invalid.ch");
}

QString extractSpotOrderWsMessage(const Value& answer) {
  if (answer.isMap()) {
    const QString message = fieldText(answer, {"message", "msg", "err-msg", "err_msg"});
    const QString code = fieldText(answer, {"code", "err-code", "err_code"});
    if (!message.isEmpty() && !code.isEmpty()) return message + QStringLiteral(" (code=") + code + QLatin1Char(')');
    if (!message.isEmpty()) return message;
  }
  return tr(QStringLiteral("htx_spot_trade_ws_request_failed"));
}

}  // namespace kw::htx
