// OkxSpotAdapter: cancels (plain orders over the trade socket, algo orders
// over REST) and the limit-price amend over the trade socket.
#include "exchanges/okx/spot/okx_spot_adapter.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/futures/okx_swap_orders.h"
#include "exchanges/okx/futures/okx_swap_rows.h"
#include "exchanges/okx/modify/okx_order_writes.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/spot/okx_order_numbers.h"
#include "exchanges/okx/spot/okx_order_rest.h"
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
  const QString orderId = firstField(row, {"orderId", "ordId"});
  const QString clientId = firstField(row, {"clientOrderId", "clOrdId"});
  if (!orderId.isEmpty()) {
    arg.insert(QStringLiteral("ordId"), orderId);
  } else if (!clientId.isEmpty()) {
    arg.insert(QStringLiteral("clOrdId"), clientId);
  }
  const Value args(ValueList{arg});
  // Called before the road first waits, while this adapter stands.
  okx::WriteSend send = [this, account, args, requestId](CallContext context) {
    return sendOperation(account, QStringLiteral("cancel-order"), args, requestId, std::move(context));
  };
  // A cancel left without an answer is settled by OKX's own record of the
  // order: it counts as done only when it did.
  auto cancelling = okx::cancelOnRoad(account, {instId, orderId, clientId, false}, std::move(send), requestId);
  const Value result = co_await std::move(cancelling);
  debugPrint(QStringLiteral("[OKX][Spot][WS][cancel] requestId=") + requestId + QStringLiteral(" result=") +
             json::writeText(result));
  co_return result;
}

QCoro::Task<Value> OkxSpotAdapter::cancelAlgoOrderByRest(OrderAccount account, QString algoId, QString clientAlgoId,
                                                         QString symbol) {
  const QString instId = okx::normalizeSpotInstId(symbol);
  algoId = algoId.trimmed();
  clientAlgoId = clientAlgoId.trimmed();
  if (instId.isEmpty()) co_return failure(tr(QStringLiteral("okx_spot_algo_cancel_missing_symbol")));
  if (algoId.isEmpty() && clientAlgoId.isEmpty()) co_return failure(tr(QStringLiteral("okx_spot_algo_cancel_missing_id")));
  Value item = Value::object({{QStringLiteral("instId"), instId}});
  if (!algoId.isEmpty()) {
    item.insert(QStringLiteral("algoId"), algoId);
  } else {
    item.insert(QStringLiteral("algoClOrdId"), clientAlgoId);
  }
  const Value body(ValueList{item});
  debugPrint(QStringLiteral("[OKX][Spot][REST][cancel-algos][send] body=") + json::writeText(body));
  auto cancelling = okx::cancelOnRoad(account, {instId, algoId, clientAlgoId, true},
                                      okx::restSend(account, body, QStringLiteral("/api/v5/trade/cancel-algos")));
  const Value result = co_await std::move(cancelling);
  debugPrint(QStringLiteral("[OKX][Spot][REST][cancel-algos][resp] data=") + json::writeText(result));
  co_return result;
}

QCoro::Task<OrderResult> OkxSpotAdapter::amendLimitOrder(OrderAccount account, QString clientOrderId, QString orderId,
                                                         double price, QString symbol, QString requestId,
                                                         std::shared_ptr<OrderWsDelivery> delivery) {
  const QString instId = okx::normalizeSpotInstId(symbol);
  const Value arg = limitAmendArg(instId, symbolMeta(instId), orderId, clientOrderId, price);
  const QString key = tradeSocketKey(account);
  debugPrint(QStringLiteral("[OKX][Spot][WS][amend-order][send][") + key + QStringLiteral("] requestId=") + requestId +
             QStringLiteral(" arg=") + json::writeText(arg));
  const Value args(ValueList{arg});
  // Called before the road first waits, while this adapter stands.
  okx::WriteSend send = [this, account, args, requestId, delivery](CallContext context) {
    return sendOperation(account, QStringLiteral("amend-order"), args, requestId, std::move(context), delivery);
  };
  auto amending = okx::amendOnRoad(account, {instId, orderId.trimmed(), clientOrderId.trimmed(), false}, arg,
                                   std::move(send), false,
                                   tr(QStringLiteral("okx_order_amend_failed"), {{QStringLiteral("platform"), QStringLiteral("OKX")}}),
                                   requestId);
  OrderResult result = co_await std::move(amending);
  debugPrint(QStringLiteral("[OKX][Spot][WS][amend-order][resp][") + key + QStringLiteral("] requestId=") + requestId +
             QStringLiteral(" success=") + (result.success ? QStringLiteral("true") : QStringLiteral("false")) +
             QStringLiteral(" message=") + result.message.value_or(QString()));
  result.requestId = requestId;
  co_return result;
}

QCoro::Task<Value> OkxSpotAdapter::amendLimitOrderOverSocket(OrderAccount account, QString clientOrderId,
                                                             QString orderId, double newPrice, QString symbol) {
  const QString requestId = okx::makeRequestId(QStringLiteral("okxs"));
  auto amending = amendLimitOrder(std::move(account), std::move(clientOrderId), std::move(orderId), newPrice,
                                  std::move(symbol), requestId, nullptr);
  const OrderResult result = co_await std::move(amending);
  Value out = result.success ? Value::object({{QStringLiteral("success"), true}, {QStringLiteral("id"), requestId}})
                             : failure(result.message.value_or(QString()));
  if (result.raw) {
    out.insert(QStringLiteral("raw"), *result.raw);
    const QString ordId = field(result.raw->contains(QStringLiteral("data")) ? okx::firstDataItem(*result.raw) : *result.raw, "ordId");
    if (result.success && !ordId.isEmpty()) out.insert(QStringLiteral("orderId"), ordId);
  }
  co_return out;
}

QCoro::Task<std::optional<LimitOrderAmendAnswer>> OkxSpotAdapter::amendLimitOrderByWs(OrderAccount account,
                                                                                     LimitOrderAmend amend) {
  const QString requestId = okx::makeRequestId(QStringLiteral("okxs"));
  const QString instId = okx::normalizeSpotInstId(amend.symbol);
  const std::optional<okx::OkxSpotSymbolMeta> meta = symbolMeta(instId);
  const double price = okx::floorToStep(amend.price, meta && meta->tickSize > 0 ? meta->tickSize : 0);
  const auto delivery = std::make_shared<OrderWsDelivery>(OrderWsDelivery::notSent);
  auto amending = amendLimitOrder(std::move(account), amend.clientOrderId, amend.orderId, price, instId, requestId,
                                  delivery);
  LimitOrderAmendAnswer out;
  out.result = co_await std::move(amending);
  out.delivery = *delivery;
  out.sentPrice = price;
  co_return out;
}

}  // namespace kw
