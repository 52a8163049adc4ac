#include "exchanges/binance/spot/binance_spot_order_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/binance_param_patterns.h"
#include "exchanges/binance/binance_signing.h"
#include "exchanges/binance/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"

#include <cmath>

namespace kw {

namespace {

const QString kBaseKey = QStringLiteral("spot_http");
const QString kMethod = QStringLiteral("order.cancelReplace");

QString text(const Value& value) { return binance::valueText(value).trimmed(); }

QString refused(const QString& name, const QString& value) {
  return tr(QStringLiteral("binance_order_param_refused"), {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
}

bool sameNumber(const Value& held, const QString& sent) {
  const std::optional<double> a = binance::toDouble(held);
  const std::optional<double> b = binance::toDouble(Value(sent));
  return a && b && *a == *b;
}

}  // namespace

QCoro::Task<OrderResult> BinanceSpotOrderAdapter::cancelReplaceSpotLimitOrderByWs(
    OrderAccount account, QString clientOrderId, QString orderId, OrderSide side, QString symbol, double price,
    double quantity, QString timeInForce) {
  LimitOrderAmend amend{.symbol = std::move(symbol), .orderId = std::move(orderId),
                        .clientOrderId = std::move(clientOrderId), .timeInForce = std::move(timeInForce),
                        .side = side, .price = price, .quantity = quantity};
  auto replacing = cancelReplaceOverSocket(std::move(account), std::move(amend));
  LimitOrderAmendAnswer answer = co_await std::move(replacing);
  co_return std::move(answer.result);
}

QCoro::Task<std::optional<LimitOrderAmendAnswer>> BinanceSpotOrderAdapter::amendLimitOrderByWs(OrderAccount account,
                                                                                              LimitOrderAmend amend) {
  auto replacing = cancelReplaceOverSocket(std::move(account), std::move(amend));
  LimitOrderAmendAnswer answer = co_await std::move(replacing);
  if (answer.result.success && answer.delivery == OrderWsDelivery::sentUnanswered && answer.result.raw) {
    // The new order a look-up found, as the reply would have named it.
    answer.result.raw = Value::object(
        {{QStringLiteral("id"), answer.result.requestId},
         {QStringLiteral("status"), 200},
         {QStringLiteral("result"), Value::object({{QStringLiteral("cancelResult"), QStringLiteral("SUCCESS")},
                                                   {QStringLiteral("newOrderResult"), QStringLiteral("SUCCESS")},
                                                   {QStringLiteral("newOrderResponse"), *answer.result.raw}})}});
  }
  co_return std::optional<LimitOrderAmendAnswer>(std::move(answer));
}

QCoro::Task<LimitOrderAmendAnswer> BinanceSpotOrderAdapter::cancelReplaceOverSocket(OrderAccount account,
                                                                                  LimitOrderAmend amend) {
  const QString requestId = buildRequestId();
  OrderWsDelivery delivery = OrderWsDelivery::notSent;
  std::optional<double> sentPrice;
  const auto fail = [&](const QString& message, std::optional<Value> raw = std::nullopt) {
    return LimitOrderAmendAnswer{OrderResult::fail(message, platform(), requestId, std::move(raw)), delivery, sentPrice};
  };
  const OrderSide side = amend.side;
  const double price = amend.price;
  const double quantity = amend.quantity;
  const QString sym = amend.symbol.trimmed().toUpper();
  const QString oldId = amend.orderId.trimmed();
  const QString oldClientId = amend.clientOrderId.trimmed();
  const QString tif = amend.timeInForce.trimmed().isEmpty() ? QStringLiteral("GTC") : amend.timeInForce.trimmed();
  if (sym.isEmpty()) co_return fail(tr(QStringLiteral("binance_modify_missing_symbol")));
  if (oldId.isEmpty() && oldClientId.isEmpty()) co_return fail(tr(QStringLiteral("binance_modify_missing_order_id")));
  if (!binance::isSymbolParam(sym)) co_return fail(refused(QStringLiteral("symbol"), sym));
  if (!oldId.isEmpty() && !binance::isNumericIdParam(oldId)) co_return fail(refused(QStringLiteral("cancelOrderId"), oldId));
  if (oldId.isEmpty() && !binance::isClientIdParam(oldClientId)) {
    co_return fail(refused(QStringLiteral("cancelOrigClientOrderId"), oldClientId));
  }
  if (tif != u"GTC" && tif != u"IOC" && tif != u"FOK") co_return fail(refused(QStringLiteral("timeInForce"), tif));
  if (!std::isfinite(price) || !std::isfinite(quantity)) co_return fail(tr(QStringLiteral("binance_order_number_not_finite")));

  const OrderRequest asLimit{.platform = platform(), .symbol = sym, .marketType = OrderMarketType::spot, .side = side,
                             .type = OrderTypeKind::limit, .quantity = quantity, .price = price, .timeInForce = tif};
  const QString url = resolveWsUrl(OrderMarketType::spot).trimmed();
  if (url.isEmpty()) {
    co_return fail(tr(QStringLiteral("order_ws_url_not_configured_with_market_type"),
                      {{QStringLiteral("marketType"), QStringLiteral("spot")}}));
  }
  const std::optional<binance::BinanceSpotSymbolMeta> meta = rules_.getSymbolMeta(sym);
  const auto roundedQuantity = binance::BinanceSpotSymbolRules::quantizeQuantity(meta, asLimit, quantity);
  const auto roundedPrice = binance::BinanceSpotSymbolRules::quantizePrice(meta, price);
  if (!roundedQuantity || !roundedPrice || !(roundedQuantity->value > 0) || !(roundedPrice->value > 0)) {
    co_return fail(tr(QStringLiteral("binance_modify_params_invalid")));
  }
  sentPrice = roundedPrice->value;
  // Without a client id of its own the new order gets one, for the look-up.
  const QString newClientId = oldClientId.isEmpty() ? makeClientOrderId() : normalizeSpotClientOrderId(oldClientId);
  const QString key = buildConnectionKey(account, asLimit);

  // At most two attempts: the second only after a clock refusal.
  for (int attempt = 0;; ++attempt) {
    co_await BinanceTimeSync::ensureSynchronized(kBaseKey, attempt > 0);
    ValueMap params;
    params[QStringLiteral("symbol")] = Value(sym);
    params[QStringLiteral("cancelReplaceMode")] = Value(QStringLiteral("STOP_ON_FAILURE"));
    params[QStringLiteral("side")] = Value(side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL"));
    params[QStringLiteral("type")] = Value(QStringLiteral("LIMIT"));
    params[QStringLiteral("timeInForce")] = Value(tif);
    params[QStringLiteral("price")] = Value(roundedPrice->text);
    params[QStringLiteral("quantity")] = Value(roundedQuantity->text);
    params[QStringLiteral("newOrderRespType")] = Value(QStringLiteral("FULL"));
    params[QStringLiteral("timestamp")] = Value(BinanceTimeSync::currentTimestampMsCached(kBaseKey));
    params[QStringLiteral("recvWindow")] = Value(60000);
    if (!oldId.isEmpty()) {
      params[QStringLiteral("cancelOrderId")] = Value(oldId);
    } else {
      params[QStringLiteral("cancelOrigClientOrderId")] = Value(oldClientId);
    }
    params[QStringLiteral("newClientOrderId")] = Value(newClientId);
    debugPrint(QStringLiteral("[Binance][Spot][WS][order.cancelReplace][send][") + key + QStringLiteral("] requestId=") +
               requestId + QStringLiteral(" params=") + binance::valueText(Value(params)));
    params[QStringLiteral("apiKey")] = Value(account.apiKey.reveal());
    binance::signSocketParams(params, account.apiSecret);
    Value frame = Value::object({{QStringLiteral("id"), Value(requestId)},
                                 {QStringLiteral("method"), Value(kMethod)},
                                 {QStringLiteral("params"), Value(std::move(params))}});
    const OrderWsExchange exchange = co_await exchangeOverSocket(key, url, std::move(frame), requestId);
    delivery = exchange.delivery;
    if (!exchange.reply) {
      if (exchange.delivery == OrderWsDelivery::sentUnanswered) {
        debugPrint(QStringLiteral("[Binance][Spot][WS][order.cancelReplace][timeout] requestId=") + requestId +
                   u' ' + exchange.failure);
        auto settling = settleUnansweredReplace(std::move(account), sym, newClientId, oldId, roundedPrice->text,
                                                roundedQuantity->text, requestId);
        OrderResult settled = co_await std::move(settling);
        co_return LimitOrderAmendAnswer{std::move(settled), delivery, sentPrice};
      }
      debugPrint(QStringLiteral("[Binance][Spot][WS][order.cancelReplace][error] requestId=") + requestId + u' ' +
                 exchange.failure);
      co_return fail(exchange.failure);
    }
    const Value& reply = *exchange.reply;
    debugPrint(QStringLiteral("[Binance][Spot][WS][order.cancelReplace][resp][") + key + QStringLiteral("] requestId=") +
               requestId + QStringLiteral(" resp=") + binance::valueText(reply));
    if (isSuccess(reply)) co_return LimitOrderAmendAnswer{OrderResult::ok(platform(), reply, requestId), delivery, sentPrice};
    const Value error = reply.value(QStringLiteral("error"));
    if (attempt == 0 && BinanceTimeSync::isTimestampError(error)) {
      // Refused for its clock, nothing was cancelled: one more attempt.
      BinanceTimeSync::recordTimestampError(kBaseKey, error);
      debugPrint(QStringLiteral("[Binance][Spot][WS][order.cancelReplace][retry-sync-time] requestId=") + requestId +
                 QStringLiteral(" symbol=") + sym + QStringLiteral(" resp=") + binance::valueText(error));
      continue;
    }
    if (!error.isMap()) co_return fail(extractMessage(reply), reply);
    QString message = errorText(error);
    // -2021: the old order is gone while the new one was refused.
    const Value data = error.value(QStringLiteral("data"));
    if (text(data.value(QStringLiteral("cancelResult"))) == u"SUCCESS" &&
        text(data.value(QStringLiteral("newOrderResult"))) != u"SUCCESS") {
      const Value placed = data.value(QStringLiteral("newOrderResponse"));
      const QString why = placed.isMap() && placed.contains(QStringLiteral("code")) ? errorText(placed) : message;
      message = tr(QStringLiteral("binance_cancel_replace_cancelled_not_placed"), {{QStringLiteral("message"), why}});
    }
    co_return fail(message, reply);
  }
}

QCoro::Task<OrderResult> BinanceSpotOrderAdapter::settleUnansweredReplace(OrderAccount account, QString symbol,
                                                                          QString newClientId, QString oldOrderId,
                                                                          QString price, QString quantity,
                                                                          QString requestId) {
  auto settling = binance::settleByLookUp(
      [this, account, symbol, newClientId, oldOrderId, price, quantity] {
        return lookUpReplacement(account, symbol, newClientId, oldOrderId, price, quantity);
      },
      QStringLiteral("Spot][order.cancelReplace"), newClientId, requestId);
  co_return co_await std::move(settling);
}

QCoro::Task<binance::OrderLookUpAnswer> BinanceSpotOrderAdapter::lookUpReplacement(OrderAccount account, QString symbol,
                                                                                  QString newClientId,
                                                                                  QString oldOrderId, QString price,
                                                                                  QString quantity) {
  auto looking = lookUpByClientId(std::move(account), std::move(symbol), std::move(newClientId));
  binance::OrderLookUpAnswer found = co_await std::move(looking);
  const bool replaced = found.row && text(found.row->value(QStringLiteral("orderId"))) != oldOrderId &&
                        sameNumber(found.row->value(QStringLiteral("price")), price) &&
                        sameNumber(found.row->value(QStringLiteral("origQty")), quantity);
  if (!replaced) found.row.reset();
  co_return found;
}

}  // namespace kw
