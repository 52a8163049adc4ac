#include "services/platform/rows/order_answer.h"

#include "foundation/literal_key.h"
#include "common/models/order_rows.h"

#include <vector>

namespace kw {

namespace {

bool hasOrderId(const Value& answer) {
  for (const char* key : {"orderId", "ordId", "algoId", "clientOrderId", "clOrdId", "id"}) {
    if (!OrderRows::text(answer.value(literalKey(key))).trimmed().isEmpty()) return true;
  }
  return false;
}

}  // namespace

bool OrderAnswer::succeeded(const Value& answer) {
  if (!answer.isMap() || answer.size() == 0) return false;
  if (answer.contains(QStringLiteral("success"))) {
    const Value flag = answer.value(QStringLiteral("success"));
    if (flag.isBool()) return flag.toBool();
    if (flag.isNumber()) return flag.toDouble() == 1;
    return OrderRows::text(flag).trimmed().toLower() == QLatin1String("true");
  }
  if (answer.contains(QStringLiteral("code"))) {
    const Value code = answer.value(QStringLiteral("code"));
    const QString text = OrderRows::text(code).trimmed();
    // Exchanges write their "no error" as 0, "0" or Bitget's "00000".
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (!text.isEmpty() && !(isNumber && number == 0)) return false;
  }
  if (hasOrderId(answer)) return true;
  for (const char* key : {"msg", "message", "error", "errorMessage", "err_msg", "err-msg"}) {
    const Value message = answer.value(literalKey(key));
    if (message.isMap() || message.isList()) return false;
    if (!OrderRows::text(message).trimmed().isEmpty()) return false;
  }
  return true;
}

QString OrderAnswer::requestIdOf(const Value& answer) {
  if (!answer.isMap()) return {};
  const Value result = answer.value(QStringLiteral("result"));
  const Value candidates[] = {answer.value(QStringLiteral("orderId")), answer.value(QStringLiteral("algoId")),
                              result.isMap() ? result.value(QStringLiteral("orderId")) : Value(),
                              result.isMap() ? result.value(QStringLiteral("algoId")) : Value(),
                              answer.value(QStringLiteral("id"))};
  for (const Value& candidate : candidates) {
    if (!candidate.isNull()) return OrderRows::text(candidate);
  }
  return {};
}

QString OrderAnswer::messageOf(const Value& answer) {
  if (!answer.isMap()) return {};
  const QString message = OrderRows::text(answer.value(QStringLiteral("message")));
  return message.isEmpty() ? OrderRows::text(answer.value(QStringLiteral("msg"))) : message;
}

bool OrderAnswer::settledByQuery(const Value& answer) {
  return answer.isMap() && !answer.value(QStringLiteral("cancelSettled")).isNull();
}

QString OrderAnswer::fieldOf(const Value& answer, const QStringList& keys, const QString& fallback) {
  if (answer.isMap()) {
    std::vector<const Value*> places{&answer};
    if (const Value* result = answer.find(QStringLiteral("result")); result && result->isMap()) places.push_back(result);
    if (const Value* data = answer.find(QStringLiteral("data"))) {
      if (data->isMap()) {
        places.push_back(data);
      } else if (data->isList() && data->size() > 0 && data->asList().front().isMap()) {
        places.push_back(&data->asList().front());
      }
    }
    for (const Value* place : places) {
      for (const QString& key : keys) {
        const Value* value = place->find(key);
        if (!value || value->isNull()) continue;
        const QString text = textForm(*value).trimmed();
        if (!text.isEmpty()) return text;
      }
    }
  }
  return fallback.trimmed();
}

}  // namespace kw
