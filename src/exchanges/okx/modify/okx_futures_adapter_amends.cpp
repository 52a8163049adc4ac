#include "exchanges/okx/futures/okx_futures_adapter.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/spot/okx_order_rest.h"
#include "exchanges/okx/modify/okx_order_writes.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/futures/okx_swap_orders.h"
#include "exchanges/okx/user_streams/okx_trade_socket.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"

namespace kw {

namespace {

using value_readers::valueText;

QString text(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed(); }

Value failed(const QString& message) {
  return Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
}

}  // namespace

QCoro::Task<exchange_shared::WriteAnswer> OkxFuturesAdapter::sendOperation(
    QString wsKey, QString op, Value args, QString requestId, CallContext context,
    std::shared_ptr<OrderWsDelivery> delivery, okx::WriteSend rest) {
  const LifetimeGuard guard = lifetime_.guard();
  const auto overRest = [&rest, &context]() { return rest(std::move(context)); };
  if (!session_.isReady(wsKey)) {
    if (rest) {
      debugPrint(QStringLiteral("[OKX][WS][") + op + QStringLiteral("][rest] requestId=") + requestId +
                 QStringLiteral(" reason=not_ready"));
      auto posting = overRest();
      co_return co_await std::move(posting);
    }
    exchange_shared::WriteAnswer unsent;
    unsent.sent = false;
    unsent.text = tr(QStringLiteral("okx_trade_socket_not_ready"));
    co_return unsent;
  }
  const Value frame = Value::object({{QStringLiteral("id"), requestId},
                                     {QStringLiteral("op"), op},
                                     {QStringLiteral("args"), ValueList{std::move(args)}}});
  auto exchanging = session_.exchange(wsKey, frame, requestId, {}, context.answerLimitMs(), [op](const Value& incoming) {
    return incoming.isMap() && text(incoming.value(QStringLiteral("code"))) == u"60019" &&
           text(incoming.value(QStringLiteral("msg"))).contains(op, Qt::CaseInsensitive);
  });
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  if (delivery) *delivery = sent.delivery;
  if (!guard) co_return okx::socketWriteAnswer(sent);
  const bool refused = sent.reply && text(sent.reply->value(QStringLiteral("code"))) == u"60019";
  // REST only when the frame never left or OKX says the socket lacks the
  // operation: OKX did nothing with it.
  if (rest && (sent.delivery == OrderWsDelivery::notSent || refused)) {
    debugPrint(QStringLiteral("[OKX][WS][") + op + QStringLiteral("][rest] requestId=") + requestId +
               QStringLiteral(" reason=") + (refused ? QStringLiteral("op_not_offered") : QStringLiteral("not_sent")));
    auto posting = overRest();
    co_return co_await std::move(posting);
  }
  exchange_shared::WriteAnswer answer = okx::socketWriteAnswer(sent);
  if (!answer.sent && answer.text.isEmpty()) answer.text = tr(QStringLiteral("okx_trade_socket_not_ready"));
  co_return answer;
}

QCoro::Task<std::optional<LimitOrderAmendAnswer>> OkxFuturesAdapter::amendLimitOrderByWs(OrderAccount account,
                                                                                        LimitOrderAmend amend) {
  const QString requestId = okx::makeRequestId(QStringLiteral("okx"));
  const QString instId = okx::resolveInstId(amend.symbol, OrderMarketType::futures);
  const QString key = tradeSocketKey(account, OrderMarketType::futures);
  const std::optional<okx::SwapSymbolMeta> meta = symbolMeta(instId, OrderMarketType::futures);
  LimitOrderAmendAnswer answer;
  if (!(amend.price > 0)) {
    answer.result = OrderResult::fail(tr(QStringLiteral("limit_order_missing_valid_price")), platform(), requestId);
    co_return answer;
  }
  ValueMap args;
  args.insert_or_assign(QStringLiteral("instId"), instId);
  if (meta && !meta->instIdCode.isEmpty()) args.insert_or_assign(QStringLiteral("instIdCode"), meta->instIdCode);
  if (const QString orderId = amend.orderId.trimmed(); !orderId.isEmpty())
    args.insert_or_assign(QStringLiteral("ordId"), orderId);
  else if (const QString clientId = amend.clientOrderId.trimmed(); !clientId.isEmpty())
    args.insert_or_assign(QStringLiteral("clOrdId"), clientId);
  // The price fitted to the tick, as OKX accepts it.
  double price = amend.price;
  QString priceText = okx::plainNumberText(price);
  if (meta && meta->tickSz > 0) {
    priceText = okx::formatByStep(price, meta->tickSz);
    price = priceText.toDouble();
  }
  args.insert_or_assign(QStringLiteral("newPx"), priceText);
  answer.sentPrice = price;
  debugPrint(QStringLiteral("[OKX][WS][amend-limit][send][") + key + QStringLiteral("] requestId=") + requestId +
             QStringLiteral(" arg=") + json::writeText(Value(args)));
  const auto delivery = std::make_shared<OrderWsDelivery>(OrderWsDelivery::notSent);
  const Value body(args);
  okx::WriteSend send = [this, key, body, requestId, delivery](CallContext context) {
    return sendOperation(key, QStringLiteral("amend-order"), body, requestId, std::move(context), delivery, {});
  };
  auto amending = okx::amendOnRoad(account, {instId, amend.orderId.trimmed(), amend.clientOrderId.trimmed(), false}, body,
                                   std::move(send), true,
                                   tr(QStringLiteral("okx_order_amend_failed"), {{QStringLiteral("platform"), platform()}}),
                                   requestId);
  OrderResult result = co_await std::move(amending);
  debugPrint(QStringLiteral("[OKX][WS][amend-limit][match][") + key + QStringLiteral("] success=") +
             (result.success ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" message=") +
             result.message.value_or(QString()));
  if (result.success) result.requestId = requestId;
  answer.result = std::move(result);
  answer.delivery = *delivery;
  co_return std::optional<LimitOrderAmendAnswer>(std::move(answer));
}

QCoro::Task<Value> OkxFuturesAdapter::cancelOrderByContext(OrderAccount account, Value order,
                                                           TradePlatformService& service) {
  auto* okxService = dynamic_cast<OkxService*>(&service);
  if (!okxService) co_return failed(tr(QStringLiteral("okx_service_mismatch")));
  const auto field = [&](const char* key) { return text(order.value(QLatin1String(key))); };
  const QString ordId = field("ordId"), clOrdId = field("clOrdId");
  const QString orderId = order.value(QStringLiteral("orderId")).isNull() ? ordId : field("orderId");
  const QString clientOrderId = order.value(QStringLiteral("clientOrderId")).isNull() ? clOrdId : field("clientOrderId");
  const QString algoId = field("algoId");
  const QString clientAlgoId = field("clientAlgoId").isEmpty() ? field("algoClOrdId") : field("clientAlgoId");
  const bool plain = !ordId.isEmpty() || !clOrdId.isEmpty() ||
                     (!orderId.isEmpty() && !algoId.isEmpty() && orderId != algoId) ||
                     (!clientOrderId.isEmpty() && !clientAlgoId.isEmpty() && clientOrderId != clientAlgoId);
  const bool algo = !plain && (order.value(QStringLiteral("isAlgo")).toBool() || !algoId.isEmpty() || !clientAlgoId.isEmpty());
  const QString symbol = valueText(order.value(QStringLiteral("symbol")));
  const auto some = [](const QString& value) { return value.isEmpty() ? std::nullopt : std::optional<QString>(value); };

  if (algo) {
    debugPrint(QStringLiteral("[OKX][WS][cancel][algo-rest-only] accountKey=") + account.accountKey.trimmed() +
               QStringLiteral(" symbol=") + symbol + QStringLiteral(" algoId=") + algoId + QStringLiteral(" clientAlgoId=") +
               clientAlgoId);
    auto cancelling = okxService->cancelFuturesAlgoOrder(some(algoId), account.apiKey, account.apiPassphrase,
                                                         account.apiSecret, algoId.isEmpty() ? some(clientAlgoId) : std::nullopt,
                                                         symbol);
    co_return co_await std::move(cancelling);
  }

  const QString requestId = okx::makeRequestId(QStringLiteral("okx"));
  const QString key = tradeSocketKey(account, OrderMarketType::futures);
  const std::optional<okx::SwapSymbolMeta> meta = symbolMeta(symbol.trimmed(), OrderMarketType::futures);
  ValueMap args;
  args.insert_or_assign(QStringLiteral("instId"), symbol);
  if (meta && !meta->instIdCode.isEmpty()) args.insert_or_assign(QStringLiteral("instIdCode"), meta->instIdCode);
  if (!orderId.isEmpty())
    args.insert_or_assign(QStringLiteral("ordId"), orderId);
  else if (!clientOrderId.isEmpty())
    args.insert_or_assign(QStringLiteral("clOrdId"), clientOrderId);
  debugPrint(QStringLiteral("[OKX][WS][cancel][send][") + key + QStringLiteral("] requestId=") + requestId +
             QStringLiteral(" op=cancel-order args=") + json::writeText(Value(args)));
  // REST, when the socket cannot carry it, names the order the same way.
  Value restBody = Value::object({{QStringLiteral("instId"), symbol}});
  if (!orderId.isEmpty())
    restBody.insert(QStringLiteral("ordId"), orderId);
  else if (!clientOrderId.isEmpty())
    restBody.insert(QStringLiteral("clOrdId"), clientOrderId);
  const Value socketArgs(std::move(args));
  okx::WriteSend send = [this, key, socketArgs, requestId, rest = okx::restSend(account, restBody, QStringLiteral("/api/v5/trade/cancel-order"))](
                            CallContext context) {
    return sendOperation(key, QStringLiteral("cancel-order"), socketArgs, requestId, std::move(context), nullptr, rest);
  };
  auto cancelling = okx::cancelOnRoad(account, {symbol, orderId, clientOrderId, false}, std::move(send), requestId);
  const Value result = co_await std::move(cancelling);
  debugPrint(QStringLiteral("[OKX][WS][cancel][match][") + key + QStringLiteral("] ") + json::writeText(result));
  co_return result;
}

}  // namespace kw
