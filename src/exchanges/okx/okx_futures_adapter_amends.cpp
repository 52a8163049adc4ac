#include "exchanges/okx/okx_futures_adapter.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/okx_order_rest.h"
#include "exchanges/okx/okx_service.h"
#include "exchanges/okx/okx_swap_orders.h"
#include "exchanges/okx/okx_trade_socket.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"

namespace kw {

namespace {

using value_readers::valueText;

QString text(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed(); }

Value failed(const QString& message, std::optional<Value> raw = std::nullopt) {
  Value out = Value::object({{QStringLiteral("success"), false}, {QStringLiteral("message"), message}});
  if (raw) out.insert(QStringLiteral("raw"), *raw);
  return out;
}

using okx::firstDataItem;

bool succeeded(const Value& answer) { return answer.isMap() && answer.value(QStringLiteral("success")).toBool(); }

}  // namespace

QCoro::Task<Value> OkxFuturesAdapter::sendTradeOperation(QString wsKey, QString op, Value args, QString requestId) {
  if (!session_.isReady(wsKey)) co_return failed(QStringLiteral("OKX 交易私有 WS 未就绪"));
  const Value frame = Value::object({{QStringLiteral("id"), requestId},
                                     {QStringLiteral("op"), op},
                                     {QStringLiteral("args"), ValueList{std::move(args)}}});
  auto exchanging = session_.exchange(wsKey, frame, requestId, {}, kReplyTimeoutMs, [op](const Value& incoming) {
    return incoming.isMap() && text(incoming.value(QStringLiteral("code"))) == u"60019" &&
           text(incoming.value(QStringLiteral("msg"))).contains(op, Qt::CaseInsensitive);
  });
  const OrderWsSessionExchange sent = co_await std::move(exchanging);
  if (!sent.reply) {
    Value out = failed(sent.delivery == OrderWsDelivery::notSent ? QStringLiteral("OKX 交易私有 WS 未就绪")
                                                                 : QStringLiteral("OKX 交易 WS 响应超时"));
    out.insert(QStringLiteral("sent"), sent.delivery != OrderWsDelivery::notSent);
    co_return out;
  }
  co_return okx::tradeOperationAnswer(*sent.reply, requestId, OrderWsAdapterBase::extractMessage(*sent.reply));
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
  auto sending = sendTradeOperation(key, QStringLiteral("amend-order"), Value(std::move(args)), requestId);
  const Value result = co_await std::move(sending);
  debugPrint(QStringLiteral("[OKX][WS][amend-limit][match][") + key + QStringLiteral("] ") + json::writeText(result));
  const std::optional<Value> raw =
      result.value(QStringLiteral("raw")).isNull() ? std::nullopt : std::optional<Value>(result.value(QStringLiteral("raw")));
  if (succeeded(result)) {
    answer.result = OrderResult::ok(platform(), raw, text(result.value(QStringLiteral("orderId"))).isEmpty()
                                                         ? requestId
                                                         : text(result.value(QStringLiteral("orderId"))));
    answer.delivery = OrderWsDelivery::answered;
  } else {
    answer.result = OrderResult::fail(text(result.value(QStringLiteral("message"))), platform(), requestId, raw);
    answer.delivery = raw ? OrderWsDelivery::answered
                      : result.value(QStringLiteral("sent")).toBool() ? OrderWsDelivery::sentUnanswered
                                                                      : OrderWsDelivery::notSent;
  }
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
  auto sending = sendTradeOperation(key, QStringLiteral("cancel-order"), Value(std::move(args)), requestId);
  const Value result = co_await std::move(sending);
  debugPrint(QStringLiteral("[OKX][WS][cancel][match][") + key + QStringLiteral("] ") + json::writeText(result));
  if (succeeded(result)) co_return result;
  // OKX's own word that the order is no longer open (filled, cancelled,
  // gone) ends the cancel: it is no success, and REST would say the same.
  const Value item = firstDataItem(result.value(QStringLiteral("raw")));
  if (okx::isNoLongerOpenCode(text(item.value(QStringLiteral("sCode"))))) {
    Value out = failed(tr(QStringLiteral("order_no_longer_open")), result.value(QStringLiteral("raw")));
    out.insert(QStringLiteral("sCode"), text(item.value(QStringLiteral("sCode"))));
    co_return out;
  }
  const bool sentUnanswered = result.value(QStringLiteral("sent")).toBool();
  debugPrint(QStringLiteral("[OKX][WS][cancel][fallback][") + key + QStringLiteral("] requestId=") + requestId +
             QStringLiteral(" reason=ws_failed wsResp=") + json::writeText(result));
  auto cancelling = okxService->cancelFuturesOrder({.apiKey = account.apiKey,
                                                   .apiSecret = account.apiSecret,
                                                   .apiPassphrase = account.apiPassphrase,
                                                   .symbol = symbol,
                                                   .orderId = some(orderId),
                                                   .clientOrderId = orderId.isEmpty() ? some(clientOrderId) : std::nullopt});
  Value rest = co_await std::move(cancelling);
  // The socket's cancel left without an answer and OKX now says the order
  // was cancelled already: that cancel was ours.
  if (sentUnanswered && text(rest.value(QStringLiteral("sCode"))) == u"51401") {
    rest.insert(QStringLiteral("success"), true);
    rest.insert(QStringLiteral("message"), QString());
  }
  co_return rest;
}

}  // namespace kw
