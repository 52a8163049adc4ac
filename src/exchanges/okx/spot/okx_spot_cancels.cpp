// OkxSpotAdapter: cancels (plain orders over the trade socket, algo orders
// over REST) and the limit-price amend over the trade socket.
#include "exchanges/okx/spot/okx_spot_adapter.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/okx_order_numbers.h"
#include "exchanges/okx/okx_order_rest.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/okx_swap_orders.h"
#include "exchanges/okx/okx_swap_rows.h"
#include "foundation/diagnostics.h"
#include "foundation/json_writer.h"

namespace kw {

namespace {

QString field(const Value& row, const char* key) {
  return value_readers::valueText(row.get(QString::fromLatin1(key))).trimmed();
}
QString firstField(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (QString value = field(row, key); !value.isEmpty()) return value;
  return {};
}

Value failure(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

// A refusal saying the order is filled, cancelled or gone reads so.
Value noLongerOpenAware(Value result) {
  if (result.get(QStringLiteral("success")) == Value(true)) return result;
  if (okx::isNoLongerOpenCode(value_readers::valueText(result.get(QStringLiteral("sCode"))).trimmed()))
    result.insert(QStringLiteral("message"), tr(QStringLiteral("order_no_longer_open")));
  return result;
}

// The "amend-order" argument: the order by id, else by client id, and the
// new price floored to the tick.
Value limitAmendArg(const QString& instId, const std::optional<okx::OkxSpotSymbolMeta>& meta, const QString& orderId,
                    const QString& clientOrderId, double price) {
  const double tick = meta && meta->tickSize > 0 ? meta->tickSize : 0;
  Value arg = Value::object({{QStringLiteral("instId"), instId}});
  if (meta && !meta->instIdCode.isEmpty()) arg.insert(QStringLiteral("instIdCode"), meta->instIdCode);
  if (!orderId.trimmed().isEmpty()) {
    arg.insert(QStringLiteral("ordId"), orderId.trimmed());
  } else if (!clientOrderId.trimmed().isEmpty()) {
    arg.insert(QStringLiteral("clOrdId"), clientOrderId.trimmed());
  }
  arg.insert(QStringLiteral("newPx"), okx::formatByStep(price, tick));
  return arg;
}

}  // namespace

bool OkxSpotAdapter::shouldCancelAsAlgo(const Value& row) {
  const QString ordId = field(row, "ordId");
  const QString clOrdId = field(row, "clOrdId");
  const QString orderId = firstField(row, {"orderId", "ordId"});
  const QString clientOrderId = firstField(row, {"clientOrderId", "clOrdId"});
  const QString algoId = field(row, "algoId");
  const QString algoClient = firstField(row, {"clientAlgoId", "algoClOrdId"});
  const bool hasOrdinaryId = !ordId.isEmpty() || !clOrdId.isEmpty() ||
                             (!orderId.isEmpty() && !(orderId == algoId && !algoId.isEmpty())) ||
                             (!clientOrderId.isEmpty() && !(clientOrderId == algoClient && !algoClient.isEmpty()));
  const bool hasAlgoId = !algoId.isEmpty() || !algoClient.isEmpty();
  const QString planType = field(row, "planType").toLower();
  const QString type = field(row, "type").toUpper();
  const QString label = field(row, "typeLabel");
  bool marked = okx::toBool(row.get(QStringLiteral("isAlgo"))) || okx::toBool(row.get(QStringLiteral("isPlan")));
  for (const char* word : {"trigger", "conditional", "oco", "move_order_stop"})
    marked = marked || planType.contains(QLatin1String(word)) || type.contains(QString::fromLatin1(word).toUpper());
  for (const char* key : {"conditional_keyword", "trigger_keyword", "take_profit_label", "stop_loss_label",
                          "limit_take_profit_stop_loss_label", "market_take_profit_stop_loss_label"}) {
    const QString word = tr(QString::fromLatin1(key));
    marked = marked || (!word.isEmpty() && label.contains(word));
  }
  return marked ? hasAlgoId : hasAlgoId && !hasOrdinaryId;
}

QCoro::Task<Value> OkxSpotAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                        TradePlatformService& service) {
  if (!dynamic_cast<OkxService*>(&service)) co_return failure(tr(QStringLiteral("okx_service_mismatch")));
  if (shouldCancelAsAlgo(order)) {
    auto cancelling = cancelAlgoOrderByRest(std::move(account), field(order, "algoId"),
                                            firstField(order, {"clientAlgoId", "algoClOrdId"}),
                                            firstField(order, {"symbol", "instId"}));
    co_return co_await std::move(cancelling);
  }
  // The socket belongs to the credentials' own account, never to the row's.
  if (account.accountKey.trimmed().isEmpty()) account.accountKey = field(order, "accountKey");
  auto cancelling = cancelOrderOverSocket(std::move(account), std::move(order));
  co_return co_await std::move(cancelling);
}

QCoro::Task<Value> OkxSpotAdapter::cancelOrderOverSocket(OrderAccount account, Value row) {
  const QString requestId = okx::makeRequestId(QStringLiteral("okxs"));
  const QString instId = okx::normalizeSpotInstId(firstField(row, {"instId", "rawSymbol", "symbol"}));
  Value arg = Value::object({{QStringLiteral("instId"), instId}});
  if (const auto meta = symbolMeta(instId); meta && !meta->instIdCode.isEmpty())
    arg.insert(QStringLiteral("instIdCode"), meta->instIdCode);
  if (const QString id = firstField(row, {"orderId", "ordId"}); !id.isEmpty()) {
    arg.insert(QStringLiteral("ordId"), id);
  } else if (const QString clientId = firstField(row, {"clientOrderId", "clOrdId"}); !clientId.isEmpty()) {
    arg.insert(QStringLiteral("clOrdId"), clientId);
  }
  const OrderAccount credentials = account;
  auto operating = operate(std::move(account), QStringLiteral("cancel-order"), Value(ValueList{arg}), requestId);
  const Operation done = co_await std::move(operating);
  if (done.delivery != OrderWsDelivery::sentUnanswered) co_return noLongerOpenAware(done.result);
  // The cancel left without an answer: OKX's own record of the order says
  // whether it took, so a cancel counts as done only when it did.
  const QString clientId = firstField(row, {"clientOrderId", "clOrdId"});
  auto looking = okx::lookUpOrderByClientId(credentials, instId, clientId, false);
  const okx::OkxClientIdLookUp found = co_await std::move(looking);
  const QString state = found.order ? field(*found.order, "state") : QString();
  debugPrint(QStringLiteral("[OKX][Spot][WS][cancel][settle] requestId=") + requestId + QStringLiteral(" state=") +
             (found.answered ? (state.isEmpty() ? QStringLiteral("none") : state) : QStringLiteral("unknown")));
  if (state == u"canceled" || state == u"mmp_canceled") {
    Value out = Value::object({{QStringLiteral("success"), true}, {QStringLiteral("ordId"), field(*found.order, "ordId")},
                               {QStringLiteral("cancelSettled"), QStringLiteral("canceled")}});
    co_return out;
  }
  if (state == u"filled") {
    Value out = failure(tr(QStringLiteral("order_no_longer_open")));
    out.insert(QStringLiteral("cancelSettled"), QStringLiteral("filled"));
    co_return out;
  }
  co_return done.result;
}

QCoro::Task<Value> OkxSpotAdapter::cancelAlgoOrderByRest(OrderAccount account, QString algoId, QString clientAlgoId,
                                                         QString symbol) {
  const QString instId = okx::normalizeSpotInstId(symbol);
  algoId = algoId.trimmed();
  clientAlgoId = clientAlgoId.trimmed();
  if (instId.isEmpty()) co_return failure(QStringLiteral("OKX 现货策略单撤单缺少 instId"));
  if (algoId.isEmpty() && clientAlgoId.isEmpty()) co_return failure(QStringLiteral("OKX 现货策略单撤单缺少 algoId/algoClOrdId"));
  Value item = Value::object({{QStringLiteral("instId"), instId}});
  if (!algoId.isEmpty()) {
    item.insert(QStringLiteral("algoId"), algoId);
  } else {
    item.insert(QStringLiteral("algoClOrdId"), clientAlgoId);
  }
  const Value body(ValueList{item});
  debugPrint(QStringLiteral("[OKX][Spot][REST][cancel-algos][send] body=") + json::writeText(body));
  auto posting = okx::postSignedOrderRequest(account, body, QStringLiteral("/api/v5/trade/cancel-algos"));
  const okx::OkxRestAnswer answer = co_await std::move(posting);
  debugPrint(QStringLiteral("[OKX][Spot][REST][cancel-algos][resp] data=") +
             (answer.body ? json::writeText(*answer.body) : QStringLiteral("null")));
  if (answer.status == 0 && !answer.error.isEmpty() && !answer.unanswered) co_return failure(answer.error);
  const auto withRaw = [&answer](Value out) {
    if (answer.body) out.insert(QStringLiteral("raw"), *answer.body);
    return out;
  };
  if (answer.status != 200 || !answer.body) {
    co_return withRaw(failure(QStringLiteral("OKX 现货策略单撤单失败（HTTP ") + QString::number(answer.status) +
                              QStringLiteral("）")));
  }
  const Value first = okx::firstDataItem(*answer.body);
  const QString sCode = field(first, "sCode");
  const QString message = okx::restOrderErrorMessage(*answer.body, QStringLiteral("OKX 现货普通单提交失败"));
  if (field(*answer.body, "code") != u"0" || (!sCode.isEmpty() && sCode != u"0")) {
    Value out = withRaw(failure(message));
    if (!sCode.isEmpty()) out.insert(QStringLiteral("sCode"), sCode);
    co_return noLongerOpenAware(out);
  }
  if (first.size() == 0) co_return withRaw(failure(QStringLiteral("OKX 现货策略单撤单返回为空")));
  Value out = first.shallowCopy();
  out.insert(QStringLiteral("success"), true);
  co_return out;
}

QCoro::Task<Value> OkxSpotAdapter::amendLimitOrderOverSocket(OrderAccount account, QString clientOrderId,
                                                             QString orderId, double newPrice, QString symbol) {
  const QString requestId = okx::makeRequestId(QStringLiteral("okxs"));
  const QString instId = okx::normalizeSpotInstId(symbol);
  const Value arg = limitAmendArg(instId, symbolMeta(instId), orderId, clientOrderId, newPrice);
  const QString key = tradeSocketKey(account);
  debugPrint(QStringLiteral("[OKX][Spot][WS][amend-order][send][") + key + QStringLiteral("] requestId=") + requestId +
             QStringLiteral(" arg=") + json::writeText(arg));
  auto operating = sendTradeWsOperation(std::move(account), QStringLiteral("amend-order"), Value(ValueList{arg}),
                                        requestId);
  const Value answer = co_await std::move(operating);
  debugPrint(QStringLiteral("[OKX][Spot][WS][amend-order][resp][") + key + QStringLiteral("] requestId=") + requestId +
             QStringLiteral(" wsResp=") + json::writeText(answer));
  co_return answer;
}

QCoro::Task<std::optional<LimitOrderAmendAnswer>> OkxSpotAdapter::amendLimitOrderByWs(OrderAccount account,
                                                                                     LimitOrderAmend amend) {
  const QString requestId = okx::makeRequestId(QStringLiteral("okxs"));
  const QString instId = okx::normalizeSpotInstId(amend.symbol);
  const std::optional<okx::OkxSpotSymbolMeta> meta = symbolMeta(instId);
  const double price = okx::floorToStep(amend.price, meta && meta->tickSize > 0 ? meta->tickSize : 0);
  const Value arg = limitAmendArg(instId, meta, amend.orderId, amend.clientOrderId, price);
  auto operating = operate(std::move(account), QStringLiteral("amend-order"), Value(ValueList{arg}), requestId);
  const Operation done = co_await std::move(operating);
  LimitOrderAmendAnswer out;
  out.delivery = done.delivery;
  out.sentPrice = price;
  if (done.result.get(QStringLiteral("success")) == Value(true)) {
    out.result = OrderResult::ok(QStringLiteral("OKX"), done.result.get(QStringLiteral("raw")), requestId);
  } else {
    out.result = OrderResult::fail(value_readers::valueText(done.result.get(QStringLiteral("message"))),
                                   QStringLiteral("OKX"), requestId, done.result.get(QStringLiteral("raw")));
  }
  co_return out;
}

}  // namespace kw
