#include "exchanges/bitget/bitget_order_settle.h"

#include "common/utils/value_readers.h"
#include "exchanges/bitget/bit_get_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "exchanges/shared/order_settle.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

#include <QRandomGenerator>

namespace kw::bitget {

namespace {

QString textOf(const Value& map, const char* key) {
  return value_readers::valueText(map.value(QString::fromLatin1(key))).trimmed();
}

// One signed look-up: the row when the exchange holds the order, else its
// answer (an error body, or null when nothing readable came back).
QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpOnce(OrderAccount account, QString path, ValueMap query,
                                                            QString clientOid) {
  exchange_shared::OrderLookUpAnswer out;
  try {
    auto getting = BitGetService::to().signedGet(account.apiKey, account.apiPassphrase, account.apiSecret, path,
                                                 std::move(query));
    const HttpServiceResponse<Value> answer = co_await std::move(getting);
    const Value body = answer.data.value_or(Value());
    out.answer = body;
    if (isOkResponse(body)) out.row = orderRowByClientOid(body.value(QStringLiteral("data")), clientOid);
  } catch (const HttpFailure& failure) {
    if (failure.response()) out.answer = failure.response()->data.value_or(Value());
  } catch (...) {
  }
  co_return out;
}

}  // namespace

QString makeClientOid() {
  return QStringLiteral("kw%1_%2").arg(clock().nowMs()).arg(QRandomGenerator::global()->bounded(1u << 20));
}

QString clientOidFor(const QString& given) {
  const QString trimmed = given.trimmed();
  return trimmed.isEmpty() ? makeClientOid() : trimmed;
}

bool isDuplicateClientOid(const Value& answer) {
  if (!answer.isMap()) return false;
  // 40786 on the futures roads, 43118 on the spot ones.
  const QString code = textOf(answer, "code");
  if (code == u"40786" || code == u"43118") return true;
  const QString message = (textOf(answer, "msg") + u' ' + textOf(answer, "message")).toLower();
  return message.contains(u"duplicate") && message.contains(u"clientoid");
}

std::optional<Value> orderRowByClientOid(const Value& data, const QString& clientOid) {
  if (data.isMap()) {
    for (const char* listKey : {"entrustedList", "orderList"}) {
      const Value list = data.value(QString::fromLatin1(listKey));
      if (list.isList()) return orderRowByClientOid(list, clientOid);
    }
    const QString rowOid = textOf(data, "clientOid");
    if (!textOf(data, "orderId").isEmpty() && (rowOid.isEmpty() || rowOid == clientOid)) return data;
    return std::nullopt;
  }
  if (!data.isList()) return std::nullopt;
  for (const Value& row : data.asList()) {
    if (row.isMap() && textOf(row, "clientOid") == clientOid && !textOf(row, "orderId").isEmpty()) return row;
  }
  return std::nullopt;
}

QCoro::Task<OrderResult> settleByClientOid(OrderAccount account, QString detailPath, ValueMap query, QString tag,
                                           QString clientOid, QString requestId) {
  query[QStringLiteral("clientOid")] = Value(clientOid);
  exchange_shared::OrderLookUp lookUp = [account, detailPath, query, clientOid] {
    return lookUpOnce(account, detailPath, query, clientOid);
  };
  auto settling =
      exchange_shared::settleByLookUp({BitGetService::kPlatformName, QStringLiteral("bitget_order_unconfirmed_not_resent")},
                                      std::move(lookUp), std::move(tag), clientOid, std::move(requestId));
  co_return co_await std::move(settling);
}

}  // namespace kw::bitget
