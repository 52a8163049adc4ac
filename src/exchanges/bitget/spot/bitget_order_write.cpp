#include "exchanges/bitget/spot/bitget_order_write.h"

#include "common/utils/value_readers.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/bitget_answers.h"
#include "foundation/scheduler.h"
#include "services/transport/http_failure.h"

#include <QRandomGenerator>

#include <memory>

namespace kw::bitget {

namespace {

QString textOf(const Value& map, const char* key) {
  return value_readers::valueText(map.value(QString::fromLatin1(key))).trimmed();
}

bool idMatches(const Value& row, const QString& orderId, const QString& clientOid) {
  if (!row.isMap()) return false;
  if (!orderId.isEmpty()) return textOf(row, "orderId") == orderId || textOf(row, "planId") == orderId;
  const QString rowOid = textOf(row, "clientOid").isEmpty() ? textOf(row, "clientOrderId") : textOf(row, "clientOid");
  return !clientOid.isEmpty() && rowOid == clientOid;
}

}  // namespace

QString makeClientOid() {
  return QStringLiteral("kw%1_%2").arg(clock().nowMs()).arg(QRandomGenerator::global()->bounded(1u << 20));
}

QString clientOidFor(const QString& given) {
  const QString trimmed = given.trimmed();
  const QString fitted = exchange_shared::fitClientId(trimmed, kClientOidRule);
  return fitted.isEmpty() ? makeClientOid() : fitted;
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

std::optional<Value> orderRowById(const Value& data, const QString& orderId, const QString& clientOid) {
  if (data.isMap()) {
    for (const char* listKey : {"entrustedList", "orderList"}) {
      const Value list = data.value(QString::fromLatin1(listKey));
      if (list.isList()) return orderRowById(list, orderId, clientOid);
    }
    if (idMatches(data, orderId, clientOid)) return data;
    return std::nullopt;
  }
  if (!data.isList()) return std::nullopt;
  for (const Value& row : data.asList()) {
    if (idMatches(row, orderId, clientOid)) return row;
  }
  return std::nullopt;
}

QString answerCode(const Value& answer) { return answer.isMap() ? textOf(answer, "code") : QString(); }

std::optional<OrderResult> readWriteAnswer(const exchange_shared::WriteAnswer& answer) {
  if (!answer.body.isMap() || answer.status >= 500) return std::nullopt;
  const bool accepted = isOkResponse(answer.body) || answerCode(answer.body) == u"0";
  if (accepted && answer.status >= 200 && answer.status <= 299) {
    return OrderResult::ok(BitGetService::kPlatformName, answer.body, {});
  }
  // A refusal names its code; a map without one says nothing for sure.
  if (answerCode(answer.body).isEmpty() || isDuplicateClientOid(answer.body)) return std::nullopt;
  return OrderResult::fail(resolveApiError(answer.body), BitGetService::kPlatformName, {}, answer.body);
}

exchange_shared::OrderWrite orderWrite(const OrderAccount& account, const QString& path, Value body, QString tag,
                                       QString id, QString requestId, const char* unconfirmedKey) {
  QString signedPath = path;
  if (!signedPath.startsWith(u'/')) signedPath.prepend(u'/');
  exchange_shared::OrderWrite write;
  write.labels = {BitGetService::kPlatformName, QString::fromLatin1(unconfirmedKey)};
  write.tag = std::move(tag);
  write.clientOrderId = std::move(id);
  write.requestId = std::move(requestId);
  write.send = [account, signedPath, body](CallContext context) {
    exchange_shared::HttpWriteSend post = [account, signedPath, body](CallContext ctx) {
      return BitGetService::to().signedPost(account.apiKey, account.apiPassphrase, account.apiSecret, body, signedPath,
                                            std::move(ctx));
    };
    return exchange_shared::sendHttpWrite(std::move(post), std::move(context));
  };
  write.read = readWriteAnswer;
  return write;
}

QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpOnce(OrderAccount account, QString path, ValueMap query,
                                                           RowPick pick) {
  exchange_shared::OrderLookUpAnswer out;
  try {
    // One attempt within the order answer limit: the settle asks again.
    auto getting = BitGetService::to().signedGet(account.apiKey, account.apiPassphrase, account.apiSecret, path,
                                                 std::move(query), exchange_shared::orderWriteContext());
    const HttpServiceResponse<Value> answer = co_await std::move(getting);
    const Value body = answer.data.value_or(Value());
    out.answer = body;
    if (isOkResponse(body)) out.row = pick(body.value(QStringLiteral("data")));
  } catch (const HttpFailure& failure) {
    if (failure.response()) out.answer = failure.response()->data.value_or(Value());
  } catch (...) {
  }
  co_return out;
}

exchange_shared::OrderLookUp lookUpByClientOid(OrderAccount account, QString path, ValueMap query, QString clientOid) {
  query[QStringLiteral("clientOid")] = Value(clientOid);
  return [account, path, query, clientOid] {
    return lookUpOnce(account, path, query, [clientOid](const Value& data) { return orderRowByClientOid(data, clientOid); });
  };
}

exchange_shared::FoundRow placementFound(const Value& body, const QString& clientOid) {
  return exchange_shared::placedIfSent(body,
                                       {QStringLiteral("symbol"), QStringLiteral("side"), QStringLiteral("orderType"),
                                        QStringLiteral("size"), QStringLiteral("price")},
                                       BitGetService::kPlatformName, clientOid);
}

QCoro::Task<WriteOutcome> sendWrite(exchange_shared::OrderWrite write) {
  const auto seen = std::make_shared<WriteOutcome>();
  auto read = std::move(write.read);
  write.read = [seen, read](const exchange_shared::WriteAnswer& answer) {
    seen->answer = answer.body;
    std::optional<OrderResult> result = read ? read(answer) : readWriteAnswer(answer);
    if (result && !result->success) seen->refusal = answer.body;
    return result;
  };
  auto found = std::move(write.found);
  write.found = [seen, found](const Value& row) {
    seen->found = true;
    return found ? found(row) : OrderResult::ok(BitGetService::kPlatformName, row, {});
  };
  auto sending = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(sending);
  WriteOutcome outcome = *seen;
  outcome.result = std::move(result);
  co_return outcome;
}

OrderAccount accountOf(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase) {
  return OrderAccount{BitGetService::kPlatformName, std::move(apiKey), std::move(apiSecret), std::move(apiPassphrase), {}};
}

}  // namespace kw::bitget
