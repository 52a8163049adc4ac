#include "exchanges/bybit/spot/bybit_spot_order_frame.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/market/bybit_spot_meta.h"
#include "exchanges/bybit/user_streams/bybit_trade_socket.h"
#include "foundation/errors.h"
#include "foundation/literal_key.h"

#include <cmath>
#include <initializer_list>

namespace kw::bybit {

namespace {

using value_readers::valueText;

bool isStopKind(OrderTypeKind type) { return type == OrderTypeKind::marketStopLoss || type == OrderTypeKind::limitStopLoss; }
bool isLimitKind(OrderTypeKind type) { return type == OrderTypeKind::limit || type == OrderTypeKind::limitStopLoss; }

QString trimmedText(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed(); }

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
  for (const char* word : words)
    if (text.contains(QLatin1String(word))) return true;
  return false;
}

}  // namespace

QString spotRequestId(qint64 epochMs) {
  return QStringLiteral("bybits") + QString::number(epochMs) + QString::number(epochMs % 1000);
}

double spotQuoteAmount(const OrderRequest& request) {
  for (const char* key : {"normalizedOriginalQuantity", "inputQuantity"}) {
    const Value* found = request.extra.find(literalKey(key));
    if (!found || found->isNull()) continue;
    if (const std::optional<double> amount = value_readers::toDouble(*found))
      return std::isfinite(*amount) && *amount > 0 ? *amount : 0;
  }
  return 0;
}

bool isSpotQuoteMarketBuy(const OrderRequest& request) {
  return request.type == OrderTypeKind::market && request.side == OrderSide::buy &&
         value_readers::toBool(request.extra.value(QStringLiteral("normalizedFromQuote"))) &&
         spotQuoteAmount(request) > 0;
}

double spotOrderValue(const OrderRequest& request) {
  if (isSpotQuoteMarketBuy(request)) return spotQuoteAmount(request);
  if (!(request.quantity > 0)) return 0;
  for (const std::optional<double>& price : {request.price, request.triggerPrice, request.referencePrice}) {
    if (price && *price > 0) return request.quantity * *price;
  }
  return 0;
}

QString spotStopOrderFilter(const OrderRequest& request) {
  const QString filter = trimmedText(request.extra.value(QStringLiteral("bybitSpotOrderFilter"))).toLower();
  return filter == u"tpslorder" ? QStringLiteral("tpslOrder") : QStringLiteral("StopOrder");
}

std::optional<int> triggerDirectionOverride(const Value& value) {
  std::optional<qint64> direction;
  if (value.isNumber()) {
    const double number = value.toDouble();
    if (std::isfinite(number)) direction = static_cast<qint64>(std::trunc(number));
  } else if (value.isString()) {
    direction = value_readers::toInt(value);
  }
  if (direction && (*direction == 1 || *direction == 2)) return static_cast<int>(*direction);
  return std::nullopt;
}

Value buildSpotOrderFrame(const OrderRequest& request, const QString& requestId, qint64 epochMs) {
  const bool quoteBuy = isSpotQuoteMarketBuy(request);
  const bool limit = isLimitKind(request.type);
  const bool stop = isStopKind(request.type);
  Value order = Value::object({{QStringLiteral("category"), QStringLiteral("spot")},
                               {QStringLiteral("symbol"), request.symbol},
                               {QStringLiteral("side"), request.side == OrderSide::buy ? QStringLiteral("Buy")
                                                                                       : QStringLiteral("Sell")},
                               {QStringLiteral("orderType"), limit ? QStringLiteral("Limit") : QStringLiteral("Market")},
                               {QStringLiteral("qty"), orderNumberText(quoteBuy ? spotQuoteAmount(request)
                                                                                : request.quantity)}});
  if (limit) {
    if (!request.price || !(*request.price > 0)) throw Error(tr(QStringLiteral("bybit_spot_limit_order_missing_price")));
    order.insert(QStringLiteral("price"), orderNumberText(*request.price));
  } else {
    order.insert(QStringLiteral("marketUnit"), quoteBuy ? QStringLiteral("quoteCoin") : QStringLiteral("baseCoin"));
  }
  if (!stop) {
    const auto attach = [&](bool takeProfit, const char* priceKey, const char* typeKey, const char* extraTypeKey) {
      const std::optional<double> price = request.attachedTpSlPrice(takeProfit);
      if (!price || !(*price > 0) || !std::isfinite(*price)) return;
      QString type = trimmedText(request.extra.value(QString::fromLatin1(extraTypeKey)));
      if (type.isEmpty()) type = QStringLiteral("Market");
      order.insert(QString::fromLatin1(priceKey), orderNumberText(*price));
      order.insert(QString::fromLatin1(typeKey), type);
    };
    attach(true, "takeProfit", "tpOrderType", "tp_order_type");
    attach(false, "stopLoss", "slOrderType", "sl_order_type");
  } else {
    order.insert(QStringLiteral("orderFilter"), spotStopOrderFilter(request));
    if (!request.triggerPrice || !(*request.triggerPrice > 0))
      throw Error(tr(QStringLiteral("bybit_spot_stop_order_missing_trigger_price")));
    order.insert(QStringLiteral("triggerPrice"), orderNumberText(*request.triggerPrice));
    if (const std::optional<int> direction =
            triggerDirectionOverride(request.extra.value(QStringLiteral("bybitTriggerDirection"))))
      order.insert(QStringLiteral("triggerDirection"), *direction);
  }
  const QString timeInForce = request.timeInForce.value_or(QString()).trimmed();
  if (limit && !timeInForce.isEmpty()) order.insert(QStringLiteral("timeInForce"), timeInForce);
  const QString clientOrderId = request.clientOrderId.value_or(QString()).trimmed();
  if (!clientOrderId.isEmpty()) order.insert(QStringLiteral("orderLinkId"), clientOrderId);
  return buildTradeFrame(QStringLiteral("order.create"), requestId, std::move(order), epochMs);
}

SpotCancelTarget spotCancelTarget(const Value& row) {
  SpotCancelTarget target;
  target.symbol = trimmedText(row.value(QStringLiteral("symbol"))).toUpper();
  target.orderId = trimmedText(row.value(QStringLiteral("orderId")));
  target.clientOrderId = trimmedText(row.value(QStringLiteral("clientOrderId")));
  const QString planType = trimmedText(row.value(QStringLiteral("planType")));
  target.conditional = value_readers::toBool(row.value(QStringLiteral("isAlgo"))) ||
                       value_readers::toBool(row.value(QStringLiteral("isPlan"))) || !planType.isEmpty();
  if (!target.conditional) return target;
  target.orderFilter = trimmedText(row.value(QStringLiteral("orderFilter")));
  if (target.orderFilter.isEmpty()) {
    const QString plan = planType.toUpper();
    const QString label = trimmedText(row.value(QStringLiteral("typeLabel")));
    const bool tpsl = plan.contains(u"TAKE_PROFIT") || plan.contains(u"STOP_LOSS") ||
                      label.contains(tr(QStringLiteral("take_profit"))) || label.contains(tr(QStringLiteral("stop_loss")));
    target.orderFilter = tpsl ? QStringLiteral("tpslOrder") : QStringLiteral("StopOrder");
  }
  return target;
}

Value buildSpotCancelFrame(const SpotCancelTarget& target, const QString& requestId, qint64 epochMs) {
  Value order = Value::object({{QStringLiteral("category"), QStringLiteral("spot")},
                               {QStringLiteral("symbol"), target.symbol}});
  if (!target.orderId.isEmpty())
    order.insert(QStringLiteral("orderId"), target.orderId);
  else
    order.insert(QStringLiteral("orderLinkId"), target.clientOrderId);
  if (target.conditional && !target.orderFilter.isEmpty()) order.insert(QStringLiteral("orderFilter"), target.orderFilter);
  return buildTradeFrame(QStringLiteral("order.cancel"), requestId, std::move(order), epochMs);
}

std::optional<QString> spotReplyMessage(const Value& reply) {
  if (!reply.isMap()) return std::nullopt;
  const QString code = trimmedText(reply.value(QStringLiteral("retCode")));
  const QString message = tradeReplyMessage(reply).trimmed();
  if (code.isEmpty() && message.isEmpty()) return tr(QStringLiteral("bybit_spot_order_failed"));
  return tr(QStringLiteral("bybit_error_code_message"), {{QStringLiteral("code"), code}, {QStringLiteral("message"), message}})
      .simplified();
}

std::optional<qint64> spotRetCode(const Value& raw) {
  if (!raw.isMap()) return std::nullopt;
  for (const char* key : {"retCode", "code"}) {
    const Value* found = raw.find(literalKey(key));
    if (!found || found->isNull()) continue;
    // A number beyond an integer's range is no code.
    return found->isNumber() || found->isString() ? value_readers::toInt(*found) : std::nullopt;
  }
  return std::nullopt;
}

bool isRetriableSpotStopRefusal(const QString& message, const Value& raw) {
  const std::optional<qint64> code = spotRetCode(raw);
  if (!code || *code == 0) return false;
  const QString lower = message.toLower();
  if (containsAny(lower, {"insufficient", "balance", "lower limit", "minimum", "not enough", "risk", "too large",
                          "too small"}))
    return false;
  if (containsAny(lower, {"param", "invalid", "unsupported", "trigger", "orderfilter", "marketunit", "timeinforce",
                          "expect rising", "expect falling"}))
    return true;
  return *code == 10001 || *code == 10002;
}

std::optional<OrderRequest> spotStopRetryRequest(const OrderRequest& request, const QString& message,
                                                 const Value& raw) {
  if (!isStopKind(request.type) || !isRetriableSpotStopRefusal(message, raw)) return std::nullopt;
  const std::optional<int> expected = expectedTriggerDirection(message);
  const std::optional<int> sent = triggerDirectionOverride(request.extra.value(QStringLiteral("bybitTriggerDirection")));
  if (!expected || expected == sent) return std::nullopt;
  ValueMap extra = request.extra.isMap() ? request.extra.asMap() : ValueMap{};
  extra.insert_or_assign(QStringLiteral("bybitTriggerDirection"), *expected);
  return request.copyWith({.extra = Value(std::move(extra))});
}

}  // namespace kw::bybit
