#include "exchanges/okx/spot/okx_order_rest.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/futures/okx_swap_orders.h"
#include "exchanges/okx/signing/okx_signed_http.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/service_registry.h"
#include "services/platform/user_stream_order_port.h"

namespace kw::okx {

namespace {

const QString kPlatform = QStringLiteral("OKX");
// OKX's refusal of a client id the key already holds.
const QString kDuplicateClientId = QStringLiteral("51016");
// OKX's answer that it holds no such order.
const QString kNoSuchOrder = QStringLiteral("51603");

QString trimmedText(const Value& value) {
  return value.isNull() ? QString() : value_readers::valueText(value).trimmed();
}

}  // namespace

exchange_shared::SettleLabels roadLabels(const QString& unconfirmedKey) { return {kPlatform, unconfirmedKey}; }

QCoro::Task<exchange_shared::WriteAnswer> sendSignedWrite(OrderAccount account, Value body, QString path,
                                                          CallContext context) {
  if (!path.startsWith(u'/')) path.prepend(u'/');
  exchange_shared::HttpWriteSend send = [account, body, path](CallContext ctx) {
    return signedPost(account.apiKey, account.apiPassphrase, account.apiSecret, body, path, std::move(ctx));
  };
  auto sending = exchange_shared::sendHttpWrite(std::move(send), std::move(context));
  co_return co_await std::move(sending);
}

exchange_shared::WriteAnswer socketWriteAnswer(const OrderWsSessionExchange& sent) {
  exchange_shared::WriteAnswer answer;
  switch (sent.delivery) {
    case OrderWsDelivery::notSent:
      answer.sent = false;
      answer.text = sent.failure;
      return answer;
    case OrderWsDelivery::sentUnanswered:
      if (sent.pushSeen && sent.pushFrame) {
        // The orders channel named the order: OKX holds it.
        answer.status = 200;
        answer.body = Value::object({{QStringLiteral("code"), QStringLiteral("0")},
                                     {QStringLiteral("msg"), QString()},
                                     {QStringLiteral("data"), sent.pushFrame->get(QStringLiteral("data"))},
                                     {QStringLiteral("pushed"), true}});
        return answer;
      }
      answer.text = sent.failure;
      return answer;
    case OrderWsDelivery::answered:
      break;
  }
  answer.status = 200;
  if (sent.reply) answer.body = *sent.reply;
  return answer;
}

std::optional<OrderResult> readWriteAnswer(const exchange_shared::WriteAnswer& answer, const QString& fallback) {
  if (answer.status >= 500) return std::nullopt;
  const bool ok2xx = answer.status >= 200 && answer.status <= 299;
  if (!answer.body.isMap()) {
    // A 2xx OKX sent in no readable form may stand for an order placed.
    if (ok2xx) return std::nullopt;
    return OrderResult::fail(
        tr(QStringLiteral("okx_order_http_failed"), {{QStringLiteral("status"), QString::number(answer.status)}}),
        kPlatform, QString());
  }
  const Value& body = answer.body;
  const QString code = trimmedText(body.get(QStringLiteral("code")));
  const QString sCode = sCodeOf(body);
  if (sCode == kDuplicateClientId) return std::nullopt;
  if (ok2xx && code == u"0") {
    // An accepted answer without the order's item says nothing of it.
    const Value& data = body.get(QStringLiteral("data"));
    if (data.isList() && data.size() == 0) return std::nullopt;
    if (sCode.isEmpty() || sCode == u"0") return OrderResult::ok(kPlatform, body, QString());
  }
  return OrderResult::fail(restOrderErrorMessage(body, fallback), kPlatform, QString(), body);
}

QString sCodeOf(const Value& answer) { return trimmedText(firstDataItem(answer).get(QStringLiteral("sCode"))); }

QString restOrderErrorMessage(const Value& answer, const QString& fallback) {
  const QString itemMessage = trimmedText(firstDataItem(answer).get(QStringLiteral("sMsg")));
  if (!itemMessage.isEmpty()) return itemMessage;
  const Value* message = answer.find(QStringLiteral("msg"));
  if (!message || message->isNull()) message = answer.find(QStringLiteral("message"));
  const QString text = message ? trimmedText(*message) : QString();
  return text.isEmpty() ? fallback : text;
}

Value firstDataItem(const Value& answer) {
  const Value& data = answer.get(QStringLiteral("data"));
  if (data.isList() && data.size() > 0 && data.at(0).isMap()) return data.at(0);
  return {};
}

QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpOrder(OrderAccount account, OkxOrderRef ref) {
  exchange_shared::OrderLookUpAnswer found;
  const QString id = ref.orderId.trimmed();
  const QString clientId = ref.clientId.trimmed();
  if (id.isEmpty() && clientId.isEmpty()) co_return found;
  ValueMap query;
  if (ref.algo) {
    query.insert_or_assign(id.isEmpty() ? QStringLiteral("algoClOrdId") : QStringLiteral("algoId"),
                           id.isEmpty() ? clientId : id);
  } else {
    query.insert_or_assign(QStringLiteral("instId"), ref.instId);
    query.insert_or_assign(id.isEmpty() ? QStringLiteral("clOrdId") : QStringLiteral("ordId"),
                           id.isEmpty() ? clientId : id);
  }
  exchange_shared::HttpWriteSend get = [account, query, algo = ref.algo](CallContext ctx) {
    return signedGet(account.apiKey, account.apiPassphrase, account.apiSecret,
                     algo ? QStringLiteral("/api/v5/trade/order-algo") : QStringLiteral("/api/v5/trade/order"), query,
                     std::move(ctx));
  };
  // A look-up settles a write: it waits as long as one, and is asked again
  // by the road, not by the transport.
  auto getting = exchange_shared::sendHttpWrite(std::move(get), exchange_shared::orderWriteContext());
  const exchange_shared::WriteAnswer answer = co_await std::move(getting);
  found.answer = answer.body;
  if (answer.status != 200 || !answer.body.isMap()) co_return found;
  const Value item = firstDataItem(answer.body);
  if (trimmedText(answer.body.get(QStringLiteral("code"))) == u"0" && item.isMap()) found.row = item;
  co_return found;
}

bool isPlacedOrderState(const Value& row, bool algo) {
  const QString state = trimmedText(row.get(QStringLiteral("state")));
  if (algo) {
    for (const char* placed :
         {"live", "pause", "partially_effective", "effective", "canceled", "order_failed", "partially_failed"})
      if (state == QLatin1String(placed)) return true;
    return false;
  }
  for (const char* placed : {"live", "partially_filled", "filled", "canceled", "mmp_canceled"})
    if (state == QLatin1String(placed)) return true;
  return false;
}

exchange_shared::OrderLookUp placementLookUp(OrderAccount account, QString instId, QString clientId, bool algo) {
  return [account = std::move(account), instId = std::move(instId), clientId = std::move(clientId),
          algo]() -> QCoro::Task<exchange_shared::OrderLookUpAnswer> {
    auto looking = lookUpOrder(account, {instId, QString(), clientId, algo});
    exchange_shared::OrderLookUpAnswer found = co_await std::move(looking);
    if (found.row && !isPlacedOrderState(*found.row, algo)) {
      debugPrint(QStringLiteral("[OKX][order][look-up] clientOrderId=") + clientId + QStringLiteral(" state=") +
                 trimmedText(found.row->get(QStringLiteral("state"))) + QStringLiteral(" is no placed order"));
      found.answer = *found.row;
      found.row.reset();
    }
    co_return found;
  };
}

exchange_shared::FoundRow placementFound(const Value& body, const QString& clientId, exchange_shared::FoundRow placed) {
  return exchange_shared::placedIfSent(body,
                                       {QStringLiteral("instId"), QStringLiteral("side"), QStringLiteral("ordType"),
                                        QStringLiteral("sz"), QStringLiteral("px")},
                                       kPlatform, clientId, std::move(placed));
}

OrderResult cancelFoundRow(const Value& row, bool algo) {
  const QString state = trimmedText(row.get(QStringLiteral("state")));
  if (state == u"canceled" || state == u"mmp_canceled") {
    Value out = row.shallowCopy();
    out.insert(QStringLiteral("success"), true);
    out.insert(QStringLiteral("cancelSettled"), QStringLiteral("canceled"));
    return OrderResult::ok(kPlatform, out, QString());
  }
  const bool finished =
      algo ? (state == u"effective" || state == u"order_failed" || state == u"partially_failed") : state == u"filled";
  if (finished) {
    Value out = row.shallowCopy();
    out.insert(QStringLiteral("cancelSettled"), QStringLiteral("filled"));
    return OrderResult::fail(tr(QStringLiteral("order_no_longer_open")), kPlatform, QString(), out);
  }
  return OrderResult::fail(tr(QStringLiteral("okx_cancel_not_done")), kPlatform, QString(), row);
}

Value cancelAnswerOf(const OrderResult& result) {
  const Value raw = result.raw.value_or(Value());
  // The answer's item, or the row the look-up found.
  Value out = raw.isMap() && raw.contains(QStringLiteral("data")) ? firstDataItem(raw).shallowCopy()
              : raw.isMap()                                       ? raw.shallowCopy()
                                                                  : Value::map();
  if (!out.isMap()) out = Value::map();
  out.insert(QStringLiteral("success"), result.success);
  if (result.success) {
    if (const QString ordId = trimmedText(out.get(QStringLiteral("ordId"))); !ordId.isEmpty())
      out.insert(QStringLiteral("orderId"), ordId);
    return out;
  }
  const QString sCode = trimmedText(out.get(QStringLiteral("sCode")));
  out.insert(QStringLiteral("message"), isNoLongerOpenCode(sCode) ? tr(QStringLiteral("order_no_longer_open"))
                                                                  : result.message.value_or(QString()));
  return out;
}

void refreshOrdersAfterUnknownChange(const OrderAccount& account, bool futures) {
  UserStreamOrderPort* orders = UserStreamOrderPort::installed();
  if (!orders || account.accountKey.trimmed().isEmpty()) return;
  debugPrint(QStringLiteral("[OKX][order][refresh] accountKey=") + account.accountKey.trimmed() +
             QStringLiteral(" reason=change-unconfirmed"));
  spawn(orders->refreshOrdersForAccount(
      account, futures, RefreshOptions{.skipPositions = true, .includeHistory = false, .bypassGlobalLimiter = true}));
}

}  // namespace kw::okx
