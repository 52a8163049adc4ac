#include "exchanges/htx/futures/htx_swap_cancel.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_open_orders.h"
#include "exchanges/htx/futures/htx_swap_trade_socket.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/json_writer.h"
#include "foundation/literal_key.h"

#include <QStringBuilder>

#include <algorithm>

namespace kw::htx {

namespace {

using exchange_shared::firstPresent;

QString textOf(const Value& value) { return value.isNull() ? QString() : value_readers::valueText(value); }
bool isTrue(const Value& row, const char* key) {
  const Value& v = row.get(literalKey(key));
  return v.isBool() && v.toBool();
}

// A text as the JSON writer writes it; a cancel's ids and codes need no
// escape and are quoted as they are.
QString jsonText(const QString& text) {
  const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
    return c.unicode() >= 0x20 && c.unicode() < 0x80 && c != u'"' && c != u'\\';
  });
  return plain ? u'"' % text % u'"' : json::writeText(Value(text));
}

void collectSuccessIds(const Value& value, QStringList& out) {
  if (value.isNull()) return;
  if (value.isNumber()) {
    const QString text = value_readers::valueText(value).trimmed();
    if (!text.isEmpty() && !out.contains(text)) out.append(text);
    return;
  }
  if (value.isString()) {
    for (const QString& piece : exchange_shared::splitIdList(value.toString())) {
      const QString id = piece.trimmed();
      if (!id.isEmpty() && id.compare(u"null", Qt::CaseInsensitive) != 0 && !out.contains(id)) out.append(id);
    }
    return;
  }
  if (value.isList()) {
    for (const Value& item : value.asList()) collectSuccessIds(item, out);
    return;
  }
  if (value.isMap()) {
    for (const char* key : {"successes", "success", "order_id", "order_id_str", "orderId", "id", "tp_order_id",
                            "sl_order_id", "client_order_id"}) {
      if (const Value* member = value.find(literalKey(key))) collectSuccessIds(*member, out);
    }
  }
}

void collectErrors(const Value& value, ValueList& out) {
  if (value.isNull()) return;
  if (value.isList()) {
    for (const Value& item : value.asList()) collectErrors(item, out);
    return;
  }
  if (value.isMap()) {
    out.push_back(value);
    return;
  }
  const QString text = textOf(value).trimmed();
  if (!text.isEmpty()) out.push_back(Value::object({{QStringLiteral("err_msg"), text}}));
}

std::optional<qint64> errorCode(const Value& error) {
  return parseIntOrNull(firstPresent(error, {"err_code", "err-code", "code", "error_code"}));
}

}  // namespace

CancelTarget CancelTarget::ofRow(const Value& row) {
  CancelTarget target;
  target.symbol = textOf(row.get(QStringLiteral("symbol")));
  target.orderId = textOf(row.get(QStringLiteral("orderId")));
  target.clientOrderId = textOf(row.get(QStringLiteral("clientOrderId")));
  target.trigger = isTrue(row, "isAlgo") || isTrue(row, "isPlan");
  target.tpSl = textOf(row.get(QStringLiteral("algoSubType"))).trimmed().toUpper() == u"TPSL" || isTrue(row, "isTpSl");
  return target;
}

QString CancelTarget::identifier() const { return orderId.isEmpty() ? clientOrderId : orderId; }

QString cancelWsOp(const CancelTarget& target) {
  if (target.tpSl) return QStringLiteral("cancel_cross_tpsl_order");
  if (target.trigger) return QStringLiteral("cancel_cross_trigger_order");
  return QStringLiteral("cancel_cross_order");
}

QString buildFuturesCancelWsFrame(const CancelTarget& target, const QString& contractCode, const QString& requestId) {
  const QString orderId = target.orderId.trimmed();
  const bool byOrderId = !orderId.isEmpty();
  const QString id = byOrderId ? orderId : target.clientOrderId.trimmed();
  bool numeric = false;
  const qint64 number = id.toLongLong(&numeric);
  return u"{\"op\":\"" % cancelWsOp(target) % u"\",\"cid\":" % jsonText(requestId) % u",\"data\":{\"contract_code\":" %
         jsonText(contractCode) %
         (byOrderId ? QLatin1String(",\"order_id\":") : QLatin1String(",\"client_order_id\":")) %
         (numeric ? QString::number(number) : jsonText(id)) % u"}}";
}

Value buildFuturesCancelRestBody(const CancelTarget& target, const QString& contractCode) {
  Value body = Value::object({{QStringLiteral("contract_code"), contractCode}});
  if (!target.orderId.isEmpty())
    body.insert(QStringLiteral("order_id"), target.orderId);
  else
    body.insert(QStringLiteral("client_order_id"), target.clientOrderId);
  return body;
}

bool shouldFastFallbackWsCancel(const Value& answer) {
  if (!answer.isMap()) return false;
  const QString message = extractOrderWsMessage(answer).toLower();
  return message.contains(u"invalid.op/ch") || message.contains(u"temporarily unavailable") ||
         message.contains(u"single-asset collateral mode");
}

QStringList buildCancelPaths(bool tpSl, bool trigger, const QString& prefix) {
  const QString normal = prefix + QStringLiteral("/swap_cross_cancel");
  const QString plan = prefix + QStringLiteral("/swap_cross_trigger_cancel");
  const QString tpsl = prefix + QStringLiteral("/swap_cross_tpsl_cancel");
  if (trigger && tpSl) return dedupNonEmptyStrings({tpsl, plan, normal});
  if (trigger) return dedupNonEmptyStrings({plan, tpsl, normal});
  return dedupNonEmptyStrings({normal, plan, tpsl});
}

QStringList extractCancelSuccessIds(const Value& body) {
  QStringList ids;
  collectSuccessIds(body.get(QStringLiteral("successes")), ids);
  const Value& data = body.get(QStringLiteral("data"));
  if (data.isMap()) {
    collectSuccessIds(data.get(QStringLiteral("successes")), ids);
    collectSuccessIds(data.get(QStringLiteral("success")), ids);
    collectSuccessIds(data.get(QStringLiteral("data")), ids);
  }
  collectSuccessIds(data, ids);
  return ids;
}

ValueList extractCancelErrors(const Value& body) {
  ValueList errors;
  const Value& data = body.get(QStringLiteral("data"));
  if (data.isMap()) {
    collectErrors(data.get(QStringLiteral("errors")), errors);
    collectErrors(data.get(QStringLiteral("error")), errors);
  } else {
    collectErrors(data, errors);
  }
  collectErrors(body.get(QStringLiteral("errors")), errors);
  collectErrors(body.get(QStringLiteral("error")), errors);
  const std::optional<qint64> code = parseIntOrNull(firstPresent(body, {"err_code", "err-code", "code"}));
  if (code && *code != 0 && *code != 200) {
    errors.push_back(Value::object(
        {{QStringLiteral("err_code"), *code},
         {QStringLiteral("err_msg"), textOf(firstPresent(body, {"err_msg", "err-msg", "message", "msg"}))}}));
  }
  return errors;
}

QString pickCancelResultId(const QStringList& successIds, const QStringList& targets) {
  for (const QString& target : targets) {
    if (successIds.contains(target)) return target;
  }
  return successIds.isEmpty() ? QString() : successIds.front();
}

QString resolveCancelErrorMessage(const Value& error) {
  const Value codeValue = firstPresent(error, {"err_code", "err-code", "code", "error_code"});
  const QString code = textOf(codeValue).trimmed();
  const QString message = textOf(firstPresent(error, {"err_msg", "err-msg", "message", "msg", "error_message"})).trimmed();
  if (!message.isEmpty() && !code.isEmpty())
    return tr(QStringLiteral("htx_cancel_failed_with_message_code"),
              {{QStringLiteral("message"), message}, {QStringLiteral("code"), code}});
  if (!message.isEmpty()) return tr(QStringLiteral("htx_cancel_failed_with_message"), {{QStringLiteral("message"), message}});
  if (!code.isEmpty()) return tr(QStringLiteral("htx_cancel_failed_with_code"), {{QStringLiteral("code"), code}});
  return tr(QStringLiteral("htx_cancel_failed"));
}

Value cancelSuccess(const CancelTarget& target, const QString& id,
                    std::initializer_list<std::pair<QString, Value>> extra) {
  Value result = Value::object({{QStringLiteral("success"), true}});
  if (!id.isEmpty()) {
    result.insert(QStringLiteral("orderId"), id);
    if (target.trigger) result.insert(QStringLiteral("algoId"), id);
  }
  for (const auto& [key, value] : extra) result.insert(key, value);
  return result;
}

Value cancelFailure(const QString& message, const Value& raw) {
  Value result = Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
  if (!raw.isNull()) result.insert(QStringLiteral("raw"), raw);
  return result;
}

bool isCancelSuccess(const Value& result) {
  const Value& success = result.get(QStringLiteral("success"));
  return success.isBool() && success.toBool();
}

CancelReading parseCancelResult(const CancelTarget& target, const Value& body) {
  QStringList targets;
  for (const QString& id : {target.orderId.trimmed(), target.clientOrderId.trimmed()}) {
    if (!id.isEmpty()) targets.append(id);
  }
  const QStringList successIds = extractCancelSuccessIds(body);
  bool hit = targets.isEmpty() ? !successIds.isEmpty() : false;
  for (const QString& id : targets) hit = hit || successIds.contains(id);
  if (hit) return {cancelSuccess(target, pickCancelResultId(successIds, targets), {{QStringLiteral("raw"), body}})};
  const ValueList errors = extractCancelErrors(body);
  if (!errors.empty()) return {cancelFailure(resolveCancelErrorMessage(errors.front()), body)};
  if (successIds.isEmpty()) {
    const QString id = !target.orderId.trimmed().isEmpty() ? target.orderId.trimmed() : target.clientOrderId.trimmed();
    return {cancelSuccess(target, id, {{QStringLiteral("raw"), body}}), true};
  }
  return {cancelFailure(tr(QStringLiteral("htx_cancel_response_miss_target_order")), body)};
}

bool isOrderNotExistFailure(const Value& result) {
  if (isCancelSuccess(result)) return false;
  const QString message = textOf(result.get(QStringLiteral("message"))).trimmed().toLower();
  if (message.contains(u"1061") || message.contains(u"order does not exist") || message.contains(u"订单不存在"))  // the exchange's own words
    return true;
  const Value& raw = result.get(QStringLiteral("raw"));
  if (!raw.isMap()) return false;
  for (const Value& error : extractCancelErrors(raw)) {
    if (errorCode(error) == 1061) return true;
  }
  return false;
}

}  // namespace kw::htx
