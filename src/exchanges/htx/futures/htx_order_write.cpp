#include "exchanges/htx/futures/htx_order_write.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_cancel.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/futures/htx_swap_submit.h"
#include "exchanges/htx/futures/htx_swap_trade_socket.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/spot/htx_spot_order_frame.h"
#include "exchanges/htx/spot/htx_spot_rows.h"
#include "exchanges/htx/spot/htx_spot_trade_socket.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/literal_key.h"

#include <QSet>

namespace kw::htx {

namespace {

using value_readers::valueText;

const QString kPlatform = QStringLiteral("HTX");

// A client id HTX already holds: the order it names may be this one.
bool isDuplicateClientId(const Value& answer) {
  const QString text = extractSpotOrderWsMessage(answer).toLower();
  return text.contains(u"duplicate") && text.contains(u"client");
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
    const Value messageValue = firstPresent(item, {"err-msg", "err_msg", "message"});
    const Value codeValue = firstPresent(item, {"err-code", "err_code", "code"});
    const QString message = messageValue.isNull() ? QString() : valueText(messageValue).trimmed();
    const QString code = codeValue.isNull() ? QString() : valueText(codeValue).trimmed();
    if (message.isEmpty()) continue;
    return code.isEmpty() ? message : message + QStringLiteral(" (code=") + code + QLatin1Char(')');
  }
  return tr(QStringLiteral("htx_spot_cancel_failed"));
}

OrderResult refusal(const QString& message, const Value& answer) {
  return OrderResult::fail(message, kPlatform, QString(), answer);
}

// An answer that came but says nothing yet: no readable map, or the
// server's own failure.
bool leavesOpen(const exchange_shared::WriteAnswer& answer) {
  return !answer.body.isMap() || answer.status >= 500;
}

// A refusal before HTX's own words (a 4xx without a readable body): nothing
// was done.
std::optional<OrderResult> refusedByStatus(const exchange_shared::WriteAnswer& answer) {
  if (answer.status < 400 || answer.status >= 500 || answer.body.isMap()) return std::nullopt;
  return OrderResult::fail(
      tr(QStringLiteral("htx_order_request_failed_http"), {{QStringLiteral("statusCode"), QString::number(answer.status)}}),
      kPlatform, QString());
}

}  // namespace

exchange_shared::WriteAnswer writeAnswerOfSocket(const OrderWsSessionExchange& sent) {
  exchange_shared::WriteAnswer answer;
  answer.text = sent.failure;
  switch (sent.delivery) {
    case OrderWsDelivery::notSent: answer.sent = false; break;
    case OrderWsDelivery::sentUnanswered: break;
    case OrderWsDelivery::answered:
      answer.status = 200;
      if (sent.reply) answer.body = *sent.reply;
      break;
  }
  return answer;
}

std::optional<OrderResult> readSpotPlacementAnswer(const exchange_shared::WriteAnswer& answer) {
  if (std::optional<OrderResult> refused = refusedByStatus(answer)) return refused;
  if (leavesOpen(answer)) return std::nullopt;
  const Value& body = answer.body;
  if (isSpotOrderWsSuccess(body)) return OrderResult::ok(kPlatform, body, extractSpotOrderId(body).value_or(QString()));
  if (isDuplicateClientId(body)) return std::nullopt;
  return refusal(extractSpotOrderWsMessage(body), body);
}

std::optional<OrderResult> readSpotCancelAnswer(const exchange_shared::WriteAnswer& answer, const QString& orderId,
                                                const QString& clientOrderId) {
  if (std::optional<OrderResult> refused = refusedByStatus(answer)) return refused;
  if (leavesOpen(answer)) return std::nullopt;
  const Value& body = answer.body;
  if (!isSpotOrderWsSuccess(body)) return refusal(extractSpotOrderWsMessage(body), body);
  const Value& data = body.get(QStringLiteral("data"));
  QSet<QString> cancelled, failed;
  collectIds(data.get(QStringLiteral("success")), cancelled);
  collectIds(data.get(QStringLiteral("failed")), failed);
  QStringList targets;
  for (const QString& id : {orderId, clientOrderId})
    if (!id.isEmpty()) targets.append(id);
  for (const QString& target : targets)
    if (failed.contains(target)) return refusal(failedMessage(data.get(QStringLiteral("failed"))), body);
  if (cancelled.isEmpty()) return std::nullopt;  // an okay answer naming no order says nothing
  for (const QString& target : targets)
    if (cancelled.contains(target)) return OrderResult::ok(kPlatform, body, QString());
  return refusal(tr(QStringLiteral("htx_spot_cancel_target_not_matched")), body);
}

OrderResult spotCancelFoundRow(const Value& record) {
  const QString status = resolveSpotOrderStatus(record);
  Value raw = Value::object({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("data"), record}});
  if (status.contains(u"CANCEL")) {
    raw.insert(QStringLiteral("cancelSettled"), QStringLiteral("cancelled"));
    return OrderResult::ok(kPlatform, raw, QString());
  }
  const bool filled = status == u"FILLED";
  raw.insert(QStringLiteral("cancelSettled"), filled ? QStringLiteral("filled") : QStringLiteral("open"));
  return OrderResult::fail(tr(filled ? QStringLiteral("htx_cancel_order_filled") : QStringLiteral("htx_spot_cancel_unconfirmed")),
                           kPlatform, QString(), raw);
}

std::optional<OrderResult> readSwapPlacementAnswer(const exchange_shared::WriteAnswer& answer, bool rest) {
  if (std::optional<OrderResult> refused = refusedByStatus(answer)) return refused;
  if (leavesOpen(answer)) return std::nullopt;
  const Value& body = answer.body;
  if (isOrderWsSuccess(body) || isOkResponse(body))
    return OrderResult::ok(kPlatform, body, extractOrderId(body).value_or(QString()));
  return refusal(rest ? resolveApiError(body) : extractOrderWsMessage(body), body);
}

namespace {

// The cancel map an answer gives for the target; none when it says nothing
// (unreadable, a server error, an okay answer naming nothing).
std::optional<Value> swapCancelResultOf(const CancelTarget& target, const exchange_shared::WriteAnswer& answer,
                                        bool rest) {
  if (leavesOpen(answer)) return std::nullopt;
  const Value& body = answer.body;
  if (isOrderWsSuccess(body) || isOkResponse(body)) {
    CancelReading reading = parseCancelResult(target, body);
    if (reading.namedNothing) return std::nullopt;
    return reading.result;
  }
  return cancelFailure(rest ? resolveApiError(body) : extractOrderWsMessage(body), body);
}

OrderResult settledCancel(const CancelTarget& target, const Value& row, const char* settled, const char* failureKey) {
  if (!failureKey) {
    Value done = cancelSuccess(target, target.identifier(),
                               {{QStringLiteral("cancelSettled"), QString::fromLatin1(settled)}, {QStringLiteral("raw"), row}});
    return OrderResult::ok(kPlatform, done, QString());
  }
  Value failed = cancelFailure(tr(QString::fromLatin1(failureKey)), row);
  failed.insert(QStringLiteral("cancelSettled"), QString::fromLatin1(settled));
  return OrderResult::fail(tr(QString::fromLatin1(failureKey)), kPlatform, QString(), failed);
}

}  // namespace

std::optional<OrderResult> readSwapCancelAnswer(const CancelTarget& target, const exchange_shared::WriteAnswer& answer,
                                                bool rest) {
  if (answer.status >= 400 && answer.status < 500 && !answer.body.isMap()) {
    return OrderResult::fail(
        tr(QStringLiteral("htx_cancel_request_failed_http"), {{QStringLiteral("statusCode"), QString::number(answer.status)}}),
        kPlatform, QString());
  }
  const std::optional<Value> result = swapCancelResultOf(target, answer, rest);
  if (!result || (!isCancelSuccess(*result) && isOrderNotExistFailure(*result))) return std::nullopt;
  if (isCancelSuccess(*result)) return OrderResult::ok(kPlatform, *result, QString());
  return OrderResult::fail(valueText(result->get(QStringLiteral("message"))), kPlatform, QString(), *result);
}

bool saysOrderNotThere(const CancelTarget& target, const exchange_shared::WriteAnswer& answer) {
  const std::optional<Value> result = swapCancelResultOf(target, answer, true);
  return result && !isCancelSuccess(*result) && isOrderNotExistFailure(*result);
}

OrderResult swapCancelFoundRow(const CancelTarget& target, const Value& row) {
  if (const Value& order = row.get(QStringLiteral("order")); order.isMap()) {
    // 7 cancelled; 5 partly filled then cancelled, 6 filled; 3 and 4 open.
    const qint64 status = toInt(order.get(QStringLiteral("status")));
    if (status == 7) return settledCancel(target, row, "cancelled", nullptr);
    if (status == 5 || status == 6) return settledCancel(target, row, "filled", "htx_cancel_order_filled");
    if (status == 3 || status == 4) return settledCancel(target, row, "open", "htx_cancel_unverified");
    return settledCancel(target, row, "unknown", "htx_cancel_unverified");
  }
  if (row.get(QStringLiteral("listed")).isBool()) return settledCancel(target, row, "open", "htx_cancel_unverified");
  const QString status = valueText(row.get(QStringLiteral("history")).get(QStringLiteral("status"))).toUpper();
  if (status == u"CANCELED") return settledCancel(target, row, "cancelled", nullptr);
  if (status == u"TRIGGERED" || status.contains(u"FILLED")) return settledCancel(target, row, "filled", "htx_cancel_tpsl_fired");
  return settledCancel(target, row, "unknown", "htx_cancel_unverified");
}

Value cancelMapOf(const OrderResult& result) {
  Value out = Value::object({{QStringLiteral("success"), result.success},
                             {QStringLiteral("message"), result.message.value_or(QString())}});
  if (result.raw) {
    out.insert(QStringLiteral("raw"), *result.raw);
    const Value& settled = result.raw->get(QStringLiteral("cancelSettled"));
    if (!settled.isNull()) out.insert(QStringLiteral("cancelSettled"), settled);
  }
  return out;
}

exchange_shared::FoundRow spotPlacementFound(const Value& params, const QString& clientOrderId) {
  // HTX's "type" names the side too ("buy-limit").
  return exchange_shared::placedIfSent(params,
                                       {QStringLiteral("symbol"), QString(), QStringLiteral("type"),
                                        QStringLiteral("amount"), QStringLiteral("price")},
                                       kPlatform, clientOrderId, {}, QStringLiteral("order"));
}

exchange_shared::FoundRow swapPlacementFound(const Value& body, const QString& clientOrderId) {
  return exchange_shared::placedIfSent(body,
                                       {QStringLiteral("contract_code"), QStringLiteral("direction"),
                                        QStringLiteral("order_price_type"), QStringLiteral("volume"),
                                        QStringLiteral("price")},
                                       kPlatform, clientOrderId);
}

}  // namespace kw::htx
