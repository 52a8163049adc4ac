// HtxService: spot cancels over the account's spot trade socket.
#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/htx_market_values.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/htx_spot_rows.h"
#include "exchanges/htx/htx_spot_trade_socket.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "foundation/literal_key.h"

#include <QRegularExpression>
#include <QSet>

namespace kw {

namespace {

using value_readers::valueText;

Value cancelFailure(const QString& message, std::optional<Value> raw = std::nullopt) {
  Value out = Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
  if (raw) out.insert(QStringLiteral("raw"), *raw);
  return out;
}

Value cancelSuccess(const Value& raw) {
  return Value::object(
      {{QStringLiteral("success"), true}, {QStringLiteral("message"), QString()}, {QStringLiteral("raw"), raw}});
}

void collectIds(const Value& value, QSet<QString>& into) {
  if (value.isNull()) return;
  if (value.isNumber()) {
    const QString text = value.isInt() ? QString::number(value.toInt()) : valueText(value);
    if (!text.isEmpty()) into.insert(text);
  } else if (value.isString()) {
    for (const QString& part : exchange_shared::splitIdList(value.stringRef())) {
      const QString id = part.trimmed();
      if (!id.isEmpty() && id.compare(u"null", Qt::CaseInsensitive) != 0) into.insert(id);
    }
  } else if (value.isList()) {
    for (const Value& item : value.asList()) collectIds(item, into);
  } else if (value.isMap()) {
    for (const char* key : {"orderId", "order-id", "orderIds", "clientOrderId", "client-order-id", "clientOrderIds",
                            "clientOid", "client-oid", "algoId", "algo-order-id", "algoOrderId", "algoOrderIds", "id"}) {
      if (const Value* found = value.find(literalKey(key))) collectIds(*found, into);
    }
  }
}

QString failedMessage(const Value& failed) {
  for (const Value& item : failed.asList()) {
    if (!item.isMap()) continue;
    const Value messageValue = htx::firstPresent(item, {"err-msg", "err_msg", "message"});
    const Value codeValue = htx::firstPresent(item, {"err-code", "err_code", "code"});
    const QString message = messageValue.isNull() ? QString() : valueText(messageValue).trimmed();
    const QString code = codeValue.isNull() ? QString() : valueText(codeValue).trimmed();
    if (message.isEmpty()) continue;
    return code.isEmpty() ? message : message + QStringLiteral(" (code=") + code + QLatin1Char(')');
  }
  return tr(QStringLiteral("htx_spot_cancel_failed"));
}

// Whether a look-up shows the order no longer open (cancelled, filled,
// cancelling or unknown to HTX). A look-up that fails confirms nothing.
QCoro::Task<bool> confirmSpotOrderGone(HtxService* service, OrderAccount account, QString orderId,
                                       QString clientOrderId) {
  try {
    auto getting = orderId.isEmpty()
                       ? service->signedGet(account.apiKey, account.apiSecret,
                                            {{QStringLiteral("clientOrderId"), clientOrderId}},
                                            QStringLiteral("/v1/order/orders/getClientOrder"))
                       : service->signedGet(account.apiKey, account.apiSecret, {},
                                            QStringLiteral("/v1/order/orders/") + orderId);
    const HttpServiceResponse<Value> response = co_await std::move(getting);
    const Value answer = response.data.value_or(Value());
    if (response.statusCode != 200 || !answer.isMap()) co_return false;
    if (!htx::isOkResponse(answer))
      co_return valueText(answer.get(QStringLiteral("err-code"))).trimmed() == u"base-record-invalid";
    const QString status = htx::resolveSpotOrderStatus(answer.get(QStringLiteral("data")));
    co_return status == u"CANCELING" || !htx::isSpotActiveStatus(status);
  } catch (...) {
    debugPrint(QStringLiteral("[HTX][WS][spot-order][cancel][verify] ") + describeException(std::current_exception()));
  }
  co_return false;
}

}  // namespace

QCoro::Task<Value> HtxService::cancelSpotOrderByMap(OrderAccount account, Value row) {
  const QString orderId = htx::firstNonEmptyField(row, {"orderId", "algoId", "id", "order-id", "algo-order-id"});
  const QString clientOrderId = htx::firstNonEmptyField(
      row, {"clientOrderId", "clientAlgoId", "client-order-id", "client-algo-id", "clientOid", "client-oid"});
  static const QRegularExpression other(QStringLiteral("[^A-Z0-9]"));
  const Value symbolValue = htx::firstPresent(row, {"rawSymbol", "symbol"});
  const QString symbol = (symbolValue.isNull() ? QString() : valueText(symbolValue)).trimmed().toUpper().remove(other).toLower();
  if (orderId.isEmpty() && clientOrderId.isEmpty()) co_return cancelFailure(tr(QStringLiteral("missing_order_identifier")));
  const LifetimeGuard alive = tradeLifetime_.guard();
  try {
    auto readying = ensureSpotOrderWs(account);
    const std::optional<QString> key = co_await std::move(readying);
    if (!alive) co_return cancelFailure(QStringLiteral("closed"));
    if (!key) co_return cancelFailure(tr(QStringLiteral("htx_spot_cancel_ws_auth_failed")));
    const QString requestId = htx::buildSpotRequestId();
    const Value params =
        orderId.isEmpty() ? Value::object({{QStringLiteral("client-order-ids"), Value(ValueList{Value(clientOrderId)})}})
                          : Value::object({{QStringLiteral("order-ids"), Value(ValueList{Value(orderId)})}});
    debugPrint(QStringLiteral("[HTX][WS][spot-order][cancel][send] requestId=") + requestId + QStringLiteral(" symbol=") +
               symbol + QStringLiteral(" orderId=") + orderId + QStringLiteral(" clientOrderId=") + clientOrderId +
               QStringLiteral(" params=") + json::writeText(params));
    auto exchanging = sendSpotOrderWs(*key,
                                      Value::object({{QStringLiteral("cid"), requestId},
                                                     {QStringLiteral("ch"), QStringLiteral("cancel")},
                                                     {QStringLiteral("params"), params}}),
                                      requestId);
    const OrderWsSessionExchange sent = co_await std::move(exchanging);
    if (!alive) co_return cancelFailure(QStringLiteral("closed"));
    if (sent.delivery == OrderWsDelivery::notSent)
      co_return cancelFailure(tr(QStringLiteral("htx_spot_trade_ws_stream_not_established")));
    if (!sent.reply) {
      debugPrint(QStringLiteral("[HTX][WS][spot-order][cancel] ") + sent.failure);
      co_return cancelFailure(sent.failure.isEmpty() ? tr(QStringLiteral("htx_spot_trade_ws_disconnected")) : sent.failure);
    }
    const Value& answer = *sent.reply;
    debugPrint(QStringLiteral("[HTX][WS][spot-order][cancel][resp] requestId=") + requestId + QStringLiteral(" data=") +
               json::writeText(answer));
    if (!htx::isSpotOrderWsSuccess(answer)) co_return cancelFailure(htx::extractSpotOrderWsMessage(answer), answer);
    const Value& data = answer.get(QStringLiteral("data"));
    QSet<QString> cancelled, failed;
    collectIds(data.get(QStringLiteral("success")), cancelled);
    collectIds(data.get(QStringLiteral("failed")), failed);
    QStringList targets;
    for (const QString& id : {orderId, clientOrderId})
      if (!id.isEmpty()) targets.append(id);
    for (const QString& target : targets)
      if (failed.contains(target)) co_return cancelFailure(failedMessage(data.get(QStringLiteral("failed"))), answer);
    if (!cancelled.isEmpty()) {
      for (const QString& target : targets)
        if (cancelled.contains(target)) co_return cancelSuccess(answer);
      co_return cancelFailure(tr(QStringLiteral("htx_spot_cancel_target_not_matched")), answer);
    }
    // An okay answer naming no order says nothing: the order itself tells.
    auto confirming = confirmSpotOrderGone(this, account, orderId, clientOrderId);
    const bool gone = co_await std::move(confirming);
    if (!alive) co_return cancelFailure(QStringLiteral("closed"));
    co_return gone ? cancelSuccess(answer) : cancelFailure(tr(QStringLiteral("htx_spot_cancel_unconfirmed")), answer);
  } catch (...) {
    const QString error = describeException(std::current_exception());
    debugPrint(QStringLiteral("HTX cancel spot order error: ") + error);
    co_return cancelFailure(error);
  }
}

}  // namespace kw
