#include "exchanges/bybit/futures/bybit_order_write.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/bybit_service.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"
#include "foundation/literal_key.h"

#include <algorithm>

namespace kw::bybit {

namespace {

using value_readers::valueText;

QString trimmedText(const Value* value) { return value && !value->isNull() ? valueText(*value).trimmed() : QString(); }

// The answer's "retCode" as an integer; none when it carries none.
std::optional<qint64> retCodeOf(const Value& answer) {
  const Value* code = answer.isMap() ? answer.find(QStringLiteral("retCode")) : nullptr;
  if (!code || code->isNull()) return std::nullopt;
  return value_readers::toInt(*code);
}

}  // namespace

QString fitLinkId(const QString& callersId, const QString& otherwise) {
  const QString fitted = exchange_shared::fitClientId(callersId, kLinkIdRule);
  const QString sent = fitted.isEmpty() ? otherwise : fitted;
  if (!callersId.isEmpty() && sent != callersId)
    debugPrint(QStringLiteral("[Bybit][orderLinkId] fitted to Bybit's rule: ") + callersId + QStringLiteral(" -> ") + sent);
  return sent;
}

OrderResult namingSentLinkId(OrderResult result, const QString& callersId, const QString& sent) {
  if (!result.success || callersId.isEmpty() || sent == callersId) return result;
  Value raw = result.raw && result.raw->isMap() ? result.raw->shallowCopy() : Value::map();
  raw.insert(QStringLiteral("clientOrderId"), sent);
  result.raw = raw;
  return result;
}

QString refusalMessage(const Value& answer) {
  if (!answer.isMap()) return {};
  for (const char* key : {"retMsg", "msg", "message"}) {
    const QString text = trimmedText(answer.find(literalKey(key)));
    if (!text.isEmpty()) return text;
  }
  return {};
}

std::optional<OrderResult> readOrderWrite(const exchange_shared::WriteAnswer& answer, RefusalText text,
                                          std::initializer_list<qint64> openCodes) {
  if (answer.status >= 500) return std::nullopt;
  const std::optional<qint64> code = retCodeOf(answer.body);
  const bool ok = answer.status >= 200 && answer.status <= 299;
  if (ok && !code) return std::nullopt;
  if (ok && *code == 0) return OrderResult::ok({}, answer.body, {});
  if (code && std::find(openCodes.begin(), openCodes.end(), *code) != openCodes.end()) return std::nullopt;
  QString message = answer.body.isMap() ? text(answer.body).trimmed() : QString();
  if (message.isEmpty()) {
    message = tr(QStringLiteral("bybit_order_write_failed_http"),
                 {{QStringLiteral("statusCode"), QString::number(answer.status)}});
  }
  return OrderResult::fail(message, {}, {}, answer.body.isMap() ? std::optional<Value>(answer.body) : std::nullopt);
}

exchange_shared::WriteAnswer answerOfExchange(const OrderWsSessionExchange& sent) {
  exchange_shared::WriteAnswer answer;
  answer.text = sent.failure;
  switch (sent.delivery) {
    case OrderWsDelivery::notSent:
      answer.sent = false;
      break;
    case OrderWsDelivery::sentUnanswered:
      break;
    case OrderWsDelivery::answered:
      answer.status = 200;
      if (sent.reply) answer.body = *sent.reply;
      break;
  }
  return answer;
}

WriteSend signedWrite(ByBitService* service, SecretText apiKey, SecretText apiSecret, Value body, QString path,
                      bool keptConnection) {
  const QString bodyText = json::writeText(body);
  return [service, apiKey, apiSecret, bodyText, path, keptConnection](CallContext context) {
    if (keptConnection) context = context.onKeptConnection();
    return exchange_shared::sendHttpWrite(
        [service, apiKey, apiSecret, bodyText, path](CallContext ctx) {
          return service->signedPostText(apiKey, apiSecret, bodyText, path, std::move(ctx));
        },
        std::move(context));
  };
}

QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpForWrite(ByBitService* service, BybitOrderRef ref) {
  exchange_shared::OrderLookUpAnswer out;
  if (!service) {
    out.answer = QStringLiteral("look-up failed");
    co_return out;
  }
  auto looking = service->lookUpFuturesOrder(std::move(ref), CallContext().withAnswerLimit(exchange_shared::kOrderAnswerLimitMs));
  const BybitOrderLookup found = co_await std::move(looking);
  if (found.state == BybitOrderLookup::State::found) {
    out.row = found.order;
    out.answer = found.order;
  } else {
    out.answer = found.state == BybitOrderLookup::State::notFound ? QStringLiteral("not listed")
                                                                   : QStringLiteral("look-up failed");
  }
  co_return out;
}

bool isCancelledState(const QString& state) {
  const QString trimmed = state.trimmed();
  return trimmed.contains(QLatin1String("Cancel"), Qt::CaseInsensitive) ||
         trimmed.compare(QLatin1String("Deactivated"), Qt::CaseInsensitive) == 0;
}

OrderResult cancelFound(const Value& row) {
  const QString state = trimmedText(row.find(QStringLiteral("orderStatus")));
  Value out = row.deepCopy();
  if (isCancelledState(state)) {
    out.insert(QStringLiteral("verifiedBy"), QStringLiteral("rest_query"));
    return OrderResult::ok({}, out, {});
  }
  out.insert(QStringLiteral("cancelSettled"), state.isEmpty() ? QStringLiteral("unknown") : state.toLower());
  return OrderResult::fail(tr(QStringLiteral("bybit_cancel_order_state_kept"),
                              {{QStringLiteral("state"), state.isEmpty() ? QStringLiteral("?") : state}}),
                           {}, {}, out);
}

Value cancelAnswerOf(const OrderResult& result, const QString& orderId, const QString& orderLinkId) {
  const Value raw = result.raw.value_or(Value());
  if (!result.success) {
    Value out = Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), result.message.value_or(QString())}});
    if (raw.isMap()) {
      out.insert(QStringLiteral("raw"), raw);
      if (const std::optional<qint64> code = retCodeOf(raw)) out.insert(QStringLiteral("code"), Value(*code));
      if (const Value* settled = raw.find(QStringLiteral("cancelSettled"))) out.insert(QStringLiteral("cancelSettled"), *settled);
    } else if (raw.isString()) {
      // Sent, then neither answered nor found: the lists must tell.
      out.insert(QStringLiteral("cancelSettled"), QStringLiteral("unknown"));
    }
    return out;
  }
  // The ids of the socket's "data", the REST "result", or the row itself.
  const auto idOf = [&](const char* field, const QString& given) {
    for (const Value* holder : {raw.find(QStringLiteral("data")), raw.find(QStringLiteral("result")), &raw}) {
      if (!holder || !holder->isMap()) continue;
      const QString text = trimmedText(holder->find(literalKey(field)));
      if (!text.isEmpty()) return text;
    }
    return given;
  };
  Value out = Value::object({{QStringLiteral("success"), true},
                             {QStringLiteral("raw"), raw},
                             {QStringLiteral("orderId"), idOf("orderId", orderId)},
                             {QStringLiteral("orderLinkId"), idOf("orderLinkId", orderLinkId)}});
  if (const Value* verified = raw.isMap() ? raw.find(QStringLiteral("verifiedBy")) : nullptr)
    out.insert(QStringLiteral("verifiedBy"), *verified);
  return out;
}

exchange_shared::FoundRow placementFound(const Value& order, const QString& linkId) {
  return exchange_shared::placedIfSent(order,
                                       {QStringLiteral("symbol"), QStringLiteral("side"), QStringLiteral("orderType"),
                                        QStringLiteral("qty"), QStringLiteral("price")},
                                       QStringLiteral("ByBit"), linkId);
}

}  // namespace kw::bybit
