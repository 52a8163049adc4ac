#include "exchanges/binance/spot/binance_order_look_up.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"

namespace kw::binance {

exchange_shared::SettleLabels orderLabels() {
  return {QStringLiteral("Binance"), QStringLiteral("binance_order_unconfirmed_not_resent")};
}

exchange_shared::WriteAnswer socketAnswerOf(const OrderWsAttempt& attempt) {
  exchange_shared::WriteAnswer answer;
  answer.sent = attempt.delivery != OrderWsDelivery::notSent;
  answer.text = attempt.result.message.value_or(QString());
  if (attempt.delivery != OrderWsDelivery::answered) return answer;
  answer.status = 200;
  if (attempt.result.raw) answer.body = *attempt.result.raw;
  return answer;
}

namespace {

QString codeOf(const Value& answer) { return answer.isMap() ? valueText(answer.value(QStringLiteral("code"))).trimmed() : QString(); }

Value markedFailure(const QString& settled, const QString& messageKey, const Value& row) {
  Value out = row.isMap() ? row.shallowCopy() : Value::map();
  out.insert(QStringLiteral("success"), false);
  out.insert(QStringLiteral("message"), tr(messageKey));
  out.insert(QStringLiteral("cancelSettled"), settled);
  return out;
}

}  // namespace

bool cancelNeedsOrderQuery(bool answered, const ValueMap& answer, bool afterUnansweredTry) {
  if (answered) return false;
  if (answer.empty()) return true;
  const auto code = answer.find(QStringLiteral("code"));
  return afterUnansweredTry && code != answer.end() && valueText(code->second).trimmed() == QLatin1String("-2011");
}

Value settledCancelAnswer(const OrderLookUpAnswer& query, const Value& cancelAnswer) {
  if (!query.row) {
    // -2013 "Order does not exist.": the exchange holds no such order.
    if (codeOf(query.answer) == QLatin1String("-2013")) {
      Value out = cancelAnswer.isMap() ? cancelAnswer.shallowCopy() : Value::map();
      out.insert(QStringLiteral("cancelSettled"), QStringLiteral("missing"));
      return out;
    }
    return markedFailure(QStringLiteral("unknown"), QStringLiteral("binance_cancel_outcome_unknown"), Value());
  }
  const Value& row = *query.row;
  const Value status = row.contains(QStringLiteral("algoStatus")) ? row.value(QStringLiteral("algoStatus"))
                                                                  : row.value(QStringLiteral("status"));
  const QString state = valueText(status).trimmed().toUpper();
  if (state == u"CANCELED" || state == u"CANCELLED" || state == u"EXPIRED" || state == u"EXPIRED_IN_MATCH") {
    Value out = row.shallowCopy();
    out.insert(QStringLiteral("success"), true);
    out.insert(QStringLiteral("message"), tr(QStringLiteral("binance_cancel_settled_cancelled")));
    out.insert(QStringLiteral("cancelSettled"), QStringLiteral("cancelled"));
    return out;
  }
  if (state == u"FILLED" || state == u"TRIGGERED" || state == u"FINISHED") {
    return markedFailure(QStringLiteral("filled"), QStringLiteral("binance_cancel_settled_filled"), row);
  }
  if (state == u"NEW" || state == u"PARTIALLY_FILLED" || state == u"PENDING_NEW" || state == u"TRIGGERING") {
    return markedFailure(QStringLiteral("open"), QStringLiteral("binance_cancel_settled_open"), row);
  }
  return markedFailure(QStringLiteral("unknown"), QStringLiteral("binance_cancel_outcome_unknown"), row);
}

exchange_shared::OrderShape sentShapeOf(const ValueMap& params, const QString& prefix) {
  const auto key = [&](const char* name) {
    const QString field = QString::fromLatin1(name);
    return prefix.isEmpty() ? field : prefix + field.front().toUpper() + field.mid(1);
  };
  return exchange_shared::shapeOf(Value(params), {QStringLiteral("symbol"), key("side"), key("type"), key("quantity"),
                                                  key("price")});
}

exchange_shared::OrderShape foundShapeOf(const Value& row) {
  if (row.contains(QStringLiteral("algoId"))) {
    return exchange_shared::shapeOf(row, {QStringLiteral("symbol"), QStringLiteral("side"), QStringLiteral("orderType"),
                                          QStringLiteral("quantity"), QStringLiteral("price")});
  }
  return exchange_shared::shapeOf(row, {QStringLiteral("symbol"), QStringLiteral("side"), QStringLiteral("type"),
                                        QStringLiteral("origQty"), QStringLiteral("price")});
}

exchange_shared::OrderSteps stepsOf(const BinanceSymbolMeta* meta, bool market) {
  if (!meta) return {};
  const std::optional<double> step = market && meta->marketStep ? meta->marketStep : meta->quantityStep;
  return {.quantityStep = step.value_or(0), .priceTick = meta->tickSize.value_or(0)};
}

}  // namespace kw::binance
