#include "exchanges/binance/spot/binance_spot_order_adapter.h"

#include "common/i18n/translation.h"
#include "exchanges/binance/spot/binance_order_look_up.h"
#include "exchanges/binance/spot/binance_param_patterns.h"
#include "exchanges/binance/signing/binance_signing.h"
#include "exchanges/binance/signing/binance_time_sync.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/diagnostics.h"

#include <cmath>
#include <memory>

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

  ValueMap params;
  params[QStringLiteral("symbol")] = Value(sym);
  params[QStringLiteral("cancelReplaceMode")] = Value(QStringLiteral("STOP_ON_FAILURE"));
  params[QStringLiteral("side")] = Value(side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  params[QStringLiteral("type")] = Value(QStringLiteral("LIMIT"));
  params[QStringLiteral("timeInForce")] = Value(tif);
  params[QStringLiteral("price")] = Value(roundedPrice->text);
  params[QStringLiteral("quantity")] = Value(roundedQuantity->text);
  params[QStringLiteral("newOrderRespType")] = Value(QStringLiteral("FULL"));
  if (!oldId.isEmpty()) {
    params[QStringLiteral("cancelOrderId")] = Value(oldId);
  } else {
    params[QStringLiteral("cancelOrigClientOrderId")] = Value(oldClientId);
  }
  params[QStringLiteral("newClientOrderId")] = Value(newClientId);

  // A frame left unanswered is settled by looking the new client id up,
  // never by a resend.
  auto leg = std::make_shared<SocketLeg>();
  exchange_shared::OrderWrite write{
      .labels = binance::orderLabels(),
      .tag = QStringLiteral("Spot][order.cancelReplace"),
      .clientOrderId = newClientId,
      .requestId = requestId,
      .send = [this, account, key, url, params, requestId, leg](CallContext) {
        return sendCancelReplace(account, key, url, params, requestId, leg);
      },
      .read = [this, leg](const exchange_shared::WriteAnswer&) { return std::optional<OrderResult>(readCancelReplace(*leg)); },
      .lookUp =
          [this, account, sym, newClientId, oldId, price = roundedPrice->text, quantity = roundedQuantity->text] {
            return lookUpReplacement(account, sym, newClientId, oldId, price, quantity);
          },
      .found = {}};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(writing);
  co_return LimitOrderAmendAnswer{std::move(result), leg->attempt.delivery, sentPrice};
}

QCoro::Task<exchange_shared::WriteAnswer> BinanceSpotOrderAdapter::sendCancelReplace(OrderAccount account, QString key,
                                                                                    QString url, ValueMap params,
                                                                                    QString requestId,
                                                                                    std::shared_ptr<SocketLeg> leg) {
  // At most two frames: the second only after a clock refusal, which
  // cancelled nothing.
  for (int attempt = 0;; ++attempt) {
    auto synchronizing = BinanceTimeSync::ensureSynchronized(kBaseKey, attempt > 0);
    co_await std::move(synchronizing);
    ValueMap signedParams = params;
    signedParams[QStringLiteral("timestamp")] = Value(BinanceTimeSync::currentTimestampMsCached(kBaseKey));
    signedParams[QStringLiteral("recvWindow")] = Value(60000);
    debugPrint(QStringLiteral("[Binance][Spot][WS][order.cancelReplace][send][") + key + QStringLiteral("] requestId=") +
               requestId + QStringLiteral(" params=") + binance::valueText(Value(signedParams)));
    signedParams[QStringLiteral("apiKey")] = Value(account.apiKey.reveal());
    binance::signSocketParams(signedParams, account.apiSecret);
    Value frame = Value::object({{QStringLiteral("id"), Value(requestId)},
                                 {QStringLiteral("method"), Value(kMethod)},
                                 {QStringLiteral("params"), Value(std::move(signedParams))}});
    auto exchanging = exchangeOverSocket(key, url, std::move(frame), requestId);
    const OrderWsExchange exchange = co_await std::move(exchanging);
    leg->attempt.delivery = exchange.delivery;
    leg->attempt.result = exchange.reply ? OrderResult::ok(platform(), *exchange.reply, requestId)
                                         : OrderResult::fail(exchange.failure, platform(), requestId);
    if (!exchange.reply) {
      debugPrint(QStringLiteral("[Binance][Spot][WS][order.cancelReplace][") +
                 (exchange.delivery == OrderWsDelivery::sentUnanswered ? QStringLiteral("timeout") : QStringLiteral("error")) +
                 QStringLiteral("] requestId=") + requestId + u' ' + exchange.failure);
      co_return binance::socketAnswerOf(leg->attempt);
    }
    const Value& reply = *exchange.reply;
    debugPrint(QStringLiteral("[Binance][Spot][WS][order.cancelReplace][resp][") + key + QStringLiteral("] requestId=") +
               requestId + QStringLiteral(" resp=") + binance::valueText(reply));
    const Value error = reply.value(QStringLiteral("error"));
    if (attempt == 0 && !isSuccess(reply) && BinanceTimeSync::isTimestampError(error)) {
      BinanceTimeSync::recordTimestampError(kBaseKey, error);
      debugPrint(QStringLiteral("[Binance][Spot][WS][order.cancelReplace][retry-sync-time] requestId=") + requestId +
                 QStringLiteral(" resp=") + binance::valueText(error));
      continue;
    }
    co_return binance::socketAnswerOf(leg->attempt);
  }
}

OrderResult BinanceSpotOrderAdapter::readCancelReplace(const SocketLeg& leg) const {
  const QString& requestId = leg.attempt.result.requestId;
  const Value reply = leg.attempt.result.raw.value_or(Value());
  if (isSuccess(reply)) return OrderResult::ok(platform(), reply, requestId);
  const Value error = reply.value(QStringLiteral("error"));
  if (!error.isMap()) return OrderResult::fail(extractMessage(reply), platform(), requestId, reply);
  QString message = errorText(error);
  // -2021: the old order is gone while the new one was refused.
  const Value data = error.value(QStringLiteral("data"));
  if (text(data.value(QStringLiteral("cancelResult"))) == u"SUCCESS" &&
      text(data.value(QStringLiteral("newOrderResult"))) != u"SUCCESS") {
    const Value placed = data.value(QStringLiteral("newOrderResponse"));
    const QString why = placed.isMap() && placed.contains(QStringLiteral("code")) ? errorText(placed) : message;
    message = tr(QStringLiteral("binance_cancel_replace_cancelled_not_placed"), {{QStringLiteral("message"), why}});
  }
  return OrderResult::fail(message, platform(), requestId, reply);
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
