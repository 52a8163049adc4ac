#include "exchanges/htx/spot/htx_spot_ws_rows.h"

#include "common/i18n/translation.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/htx/spot/htx_spot_rows.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace kw::htx {

namespace {

Value symbolOf(const Value& raw) { return firstPresent(raw, {"symbol", "symbolCode", "contract_code"}); }

bool isMarketBuy(const QString& upperType) { return upperType.startsWith(u"BUY") && upperType.contains(u"MARKET"); }

// What an "orders#" push says the order has filled: "execAmt", else the
// order's size less "remainAmt"; a creation has filled nothing. A market buy
// counts both in the quote asset, so they are no quantity of it. None when
// the push does not say, so the figure already listed stands.
std::optional<double> pushedFilledQuantity(const Value& raw, const QString& upperType) {
  const bool marketBuy = isMarketBuy(upperType);
  if (!marketBuy && !firstPresent(raw, {"execAmt"}).isNull()) return decimalField(raw, {"execAmt"});
  // The version-1 records' figures are base quantities for every type.
  const Value older = firstPresent(raw, {"filledAmount", "filledSize", "filled-amount", "field-amount"});
  if (!older.isNull()) return toDouble(older);
  if (upperField(raw, {"eventType"}) == u"CREATION") return 0.0;
  if (marketBuy || firstPresent(raw, {"remainAmt"}).isNull() || firstPresent(raw, {"orderSize"}).isNull()) {
    return std::nullopt;
  }
  return std::max(0.0, decimalField(raw, {"orderSize"}) - decimalField(raw, {"remainAmt"}));
}

}  // namespace

ValueList extractSpotWsList(const Value& message) {
  const Value body = firstPresent(message, {"data", "tick", "detail"});
  if (body.isList()) return mapElements(body);
  if (body.isMap()) {
    const Value list = firstPresent(body, {"list", "orders", "data"});
    if (list.isList()) return mapElements(list);
    if (body.size() > 0) return {body.shallowCopy()};
  }
  if (!firstPresent(message, {"orderId", "order-id"}).isNull()) return {message.shallowCopy()};
  return {};
}

QString resolveSpotWsOrderType(const Value& raw) {
  const QString own = upperField(raw, {"orderType", "type", "order-type"});
  if (!own.isEmpty()) return own;
  const QString side = upperField(raw, {"side", "orderSide"});
  const bool priced = decimalField(raw, {"price", "orderPrice"}) > 0;
  if (side == u"BUY") return priced ? QStringLiteral("BUY_LIMIT") : QStringLiteral("BUY_MARKET");
  if (side == u"SELL") return priced ? QStringLiteral("SELL_LIMIT") : QStringLiteral("SELL_MARKET");
  // Neither a type nor a side to go by: nothing is guessed.
  return {};
}

QString resolveSpotWsOrderSide(const Value& raw, const QString& type) {
  const QString side = upperField(raw, {"side", "orderSide"});
  if (side == u"BUY" || side == u"SELL") return side;
  if (type.isEmpty()) return {};
  return type.toUpper().startsWith(u"SELL") ? QStringLiteral("SELL") : QStringLiteral("BUY");
}

QString resolveSpotWsOrderStatus(const Value& raw) {
  return upperField(raw, {"orderStatus", "status", "state", "order-state"}).replace(QLatin1Char('-'), QLatin1Char('_'));
}

bool isActiveSpotWsStatus(const QString& status) {
  static const QSet<QString> open{QStringLiteral("NEW"),         QStringLiteral("SUBMITTED"),
                                  QStringLiteral("CREATED"),     QStringLiteral("PARTIAL_FILLED"),
                                  QStringLiteral("PARTIALLY_FILLED"), QStringLiteral("OPEN"),
                                  QStringLiteral("UNTRIGGERED"), QStringLiteral("TRIGGERED")};
  return open.contains(status.toUpper());
}

QString resolveSpotWsStatusLabel(const QString& status) {
  const QString upper = status.toUpper();
  if (upper == u"NEW" || upper == u"SUBMITTED" || upper == u"CREATED") return tr(QStringLiteral("unfilled_label"));
  if (upper == u"PARTIAL_FILLED" || upper == u"PARTIALLY_FILLED") return tr(QStringLiteral("partially_filled_label"));
  if (upper == u"FILLED") return tr(QStringLiteral("filled_label"));
  if (upper == u"CANCELED" || upper == u"CANCELLED") return tr(QStringLiteral("canceled_label"));
  if (upper == u"REJECTED") return tr(QStringLiteral("rejected_label"));
  if (upper == u"UNTRIGGERED") return tr(QStringLiteral("waiting_trigger_label"));
  if (upper == u"TRIGGERED") return tr(QStringLiteral("triggered_label"));
  return status;
}

QString resolveSpotWsTypeLabel(const QString& type, double triggerPrice) {
  const QString upper = type.toUpper();
  const bool limit = upper.contains(u"LIMIT");
  if (triggerPrice > 0 || upper.contains(u"STOP") || upper.contains(u"TRIGGER"))
    return tr(limit ? QStringLiteral("conditional_limit_order_label") : QStringLiteral("conditional_market_order_label"));
  return tr(limit ? QStringLiteral("limit_label") : QStringLiteral("market_label"));
}

Value mapSpotOrderFromWs(const Value& raw) {
  const QString type = resolveSpotWsOrderType(raw);
  const QString status = resolveSpotWsOrderStatus(raw);
  const QString upperType = type.toUpper();
  const std::optional<double> executed = pushedFilledQuantity(raw, upperType);
  const double trigger = decimalField(raw, {"triggerPrice", "stopPrice", "trigger-price"});
  // A market buy's "execAmt" is the quote amount it has spent.
  const Value quoteExecuted = isMarketBuy(upperType) && !firstPresent(raw, {"execAmt"}).isNull()
                                  ? firstPresent(raw, {"execAmt"})
                                  : firstPresent(raw, {"field-cash-amount"});

  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), symbolOf(raw));
  row.insert(QStringLiteral("side"), resolveSpotWsOrderSide(raw, type));
  row.insert(QStringLiteral("type"), type);
  row.insert(QStringLiteral("typeLabel"), resolveSpotWsTypeLabel(type, trigger));
  row.insert(QStringLiteral("price"), decimalField(raw, {"price", "orderPrice", "order-price"}));
  row.insert(QStringLiteral("qty"), decimalField(raw, {"amount", "orderSize", "order-size"}));
  if (executed) {
    row.insert(QStringLiteral("executedQty"), *executed);
    row.insert(QStringLiteral("filledQty"), *executed);
  }
  row.insert(QStringLiteral("quoteQty"), decimalField(raw, {"orderValue", "field-cash-amount"}));
  row.insert(QStringLiteral("quoteExecutedQty"), toDouble(quoteExecuted));
  row.insert(QStringLiteral("triggerPrice"), trigger);
  row.insert(QStringLiteral("stopPrice"), trigger);
  row.insert(QStringLiteral("status"), status);
  row.insert(QStringLiteral("statusLabel"), resolveSpotWsStatusLabel(status));
  row.insert(QStringLiteral("time"), toInt(firstPresent(raw, {"orderCreateTime", "created-at", "createdAt", "ts"})));
  row.insert(QStringLiteral("orderId"), firstPresent(raw, {"orderId", "order-id"}));
  row.insert(QStringLiteral("clientOrderId"), firstPresent(raw, {"clientOrderId", "client-order-id"}));
  row.insert(QStringLiteral("isPlan"), trigger > 0 || upperType.contains(u"STOP") || upperType.contains(u"TRIGGER"));
  row.insert(QStringLiteral("planType"), type);
  return row;
}

Value mapSpotTradeFromWs(const Value& raw) {
  const QString type = resolveSpotWsOrderType(raw);
  // "trade.clearing#" pushes name the fee "transactFee" in "feeCurrency",
  // or, when it was paid by deduction, "feeDeduct" in "feeDeductType".
  double fee = decimalField(raw, {"transactFee"});
  Value feeAsset = firstPresent(raw, {"feeCurrency"});
  if (fee == 0) {
    fee = decimalField(raw, {"feeDeduct"});
    feeAsset = firstPresent(raw, {"feeDeductType"});
  }
  if (fee == 0) {
    fee = spotTradeFee(raw);
    feeAsset = spotTradeFeeAsset(raw);
  }
  return spotTradeRow({
      .symbol = symbolOf(raw),
      .side = resolveSpotWsOrderSide(raw, type),
      .type = type,
      .typeLabel = resolveSpotWsTypeLabel(type, 0),
      .price = decimalField(raw, {"tradePrice", "price", "field-price"}),
      .qty = decimalField(raw, {"tradeVolume", "filledAmount", "field-amount"}),
      .turnover = decimalField(raw, {"tradeTurnover", "field-cash-amount"}),
      .fee = fee,
      .feeAsset = feeAsset,
      .time = toInt(firstPresent(raw, {"tradeTime", "trade-time", "ts"})),
      .orderId = firstPresent(raw, {"orderId", "order-id"}),
      .tradeId = firstPresent(raw, {"tradeId", "trade-id", "match-id"}),
  });
}

}  // namespace kw::htx
