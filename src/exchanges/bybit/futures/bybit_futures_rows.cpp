#include "exchanges/bybit/futures/bybit_futures_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"

#include <cmath>
#include <limits>

namespace kw::bybit {

namespace {

// Keys hashed once: a history answer maps many rows at a time.
#define KW_BYBIT_KEY(name) const Key k_##name(#name)
KW_BYBIT_KEY(symbol); KW_BYBIT_KEY(side); KW_BYBIT_KEY(orderType); KW_BYBIT_KEY(orderStatus); KW_BYBIT_KEY(status);
KW_BYBIT_KEY(order_state); KW_BYBIT_KEY(stopOrderType); KW_BYBIT_KEY(price); KW_BYBIT_KEY(qty);
KW_BYBIT_KEY(cumExecQty); KW_BYBIT_KEY(triggerPrice); KW_BYBIT_KEY(triggerDirection); KW_BYBIT_KEY(takeProfit);
KW_BYBIT_KEY(stopLoss); KW_BYBIT_KEY(reduceOnly); KW_BYBIT_KEY(closeOnTrigger); KW_BYBIT_KEY(positionIdx);
KW_BYBIT_KEY(orderId); KW_BYBIT_KEY(orderLinkId); KW_BYBIT_KEY(timeInForce); KW_BYBIT_KEY(leverage);
KW_BYBIT_KEY(avgPrice); KW_BYBIT_KEY(settleCoin); KW_BYBIT_KEY(productType); KW_BYBIT_KEY(marginCoin);
KW_BYBIT_KEY(positionSide); KW_BYBIT_KEY(type); KW_BYBIT_KEY(typeLabel); KW_BYBIT_KEY(isAlgo); KW_BYBIT_KEY(isPlan);
KW_BYBIT_KEY(planType); KW_BYBIT_KEY(closePosition); KW_BYBIT_KEY(executedQty); KW_BYBIT_KEY(stopPrice);
KW_BYBIT_KEY(takeProfitPrice); KW_BYBIT_KEY(stopLossPrice); KW_BYBIT_KEY(statusLabel); KW_BYBIT_KEY(openTime);
KW_BYBIT_KEY(time); KW_BYBIT_KEY(clientOrderId); KW_BYBIT_KEY(isPerpetual); KW_BYBIT_KEY(marginType);
#undef KW_BYBIT_KEY

QString text(const Value& raw, const Key& key) {
  const Value* found = raw.find(key);
  return found && !found->isNull() ? value_readers::valueText(*found) : QString();
}

QString label(const char* key) { return tr(QString::fromLatin1(key)); }

bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (text.contains(QLatin1String(part))) return true;
  return false;
}

qint64 positiveIntOf(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isNumber()) {
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::fabs(number) > 9.0e18) return 0;
    return static_cast<qint64>(number);
  }
  if (value.isString()) return value_readers::toInt(value).value_or(0);
  return 0;
}

}  // namespace

bool toBool(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isNumber()) return value.toDouble() != 0;
  if (!value.isString()) return false;
  const QString lower = value.stringRef().toLower();
  return lower == u"true" || lower == u"1" || lower == u"yes";
}

qint64 firstPositiveInt(std::initializer_list<Value> values) {
  for (const Value& value : values)
    if (const qint64 number = positiveIntOf(value); number > 0) return number;
  return 0;
}

qint64 firstPositiveInt(const Value& raw, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (const qint64 number = positiveIntOf(raw.get(literalKey(key))); number > 0) return number;
  return 0;
}

QString resolvePositionSide(qint64 positionIndex, const QString& side) {
  if (positionIndex == 0) return QStringLiteral("BOTH");
  if (positionIndex == 1) return QStringLiteral("LONG");
  if (positionIndex == 2) return QStringLiteral("SHORT");
  if (side == u"BUY") return QStringLiteral("LONG");
  if (side == u"SELL") return QStringLiteral("SHORT");
  return {};
}

QString resolvePlanKind(const QString& positionSide, const QString& side, const QString& stopOrderType,
                        qint64 triggerDirection, double stopLoss, double takeProfit) {
  const QString tp = QStringLiteral("tp");
  const QString sl = QStringLiteral("sl");
  if (takeProfit > 0 && !(stopLoss > 0)) return tp;
  if (stopLoss > 0 && !(takeProfit > 0)) return sl;
  const QString type = stopOrderType.toUpper();
  if (containsAny(type, {"TAKE", "PROFIT"})) return tp;
  if (containsAny(type, {"STOP_LOSS", "LOSS"})) return sl;
  if (triggerDirection != 1 && triggerDirection != 2) return {};
  const QString position = positionSide.toUpper();
  if (position == u"LONG") return triggerDirection == 1 ? tp : sl;
  if (position == u"SHORT") return triggerDirection == 2 ? tp : sl;
  const QString upperSide = side.toUpper();
  if (upperSide == u"SELL") return triggerDirection == 1 ? tp : sl;
  if (upperSide == u"BUY") return triggerDirection == 2 ? tp : sl;
  return {};
}

QString resolveOrderStatusLabel(const QString& status) {
  const QString upper = status.trimmed().toUpper();
  if (upper.contains(QLatin1String("PARTIALLY"))) return label("partially_filled_label");
  if (upper.contains(QLatin1String("FILLED"))) return label("fully_filled_label");
  if (containsAny(upper, {"DEACTIVATED", "CANCEL"})) return label("canceled_label");
  if (upper.contains(QLatin1String("REJECT"))) return label("rejected_label");
  if (upper.contains(QLatin1String("EXPIRE"))) return label("expired_label");
  // A conditional order still waiting for its trigger has not triggered.
  if (upper.contains(QLatin1String("UNTRIGGERED"))) return label("untriggered_label");
  if (upper.contains(QLatin1String("TRIGGER"))) return label("triggered_label");
  return label("new_label");
}

bool isActiveOrderStatus(const QString& status) {
  QString state = status.trimmed().toUpper();
  state.remove(QLatin1Char('_'));
  for (const char* terminal : {"FILLED", "CANCELLED", "CANCELED", "PARTIALLYFILLEDCANCELED",
                               "PARTIALLYFILLEDCANCELLED", "REJECTED", "DEACTIVATED", "EXPIRED"})
    if (state == QLatin1String(terminal)) return false;
  return true;
}

QString resolveOrderTypeLabel(bool isPlan, const QString& orderType, const QString& planKind) {
  const bool limit = orderType.toLower().contains(QLatin1String("limit"));
  if (!isPlan) return label(limit ? "limit_entrust_label" : "market_entrust_label");
  const QString kind = planKind.toLower();
  if (kind == u"tp") return label(limit ? "take_profit_limit_label" : "take_profit_market_label");
  if (kind == u"sl") return label(limit ? "stop_loss_limit_label" : "stop_loss_market_label");
  return label(limit ? "plan_limit_label" : "plan_market_label");
}

QString resolveCancelCategory(const std::optional<QString>& category) {
  const QString lower = category.value_or(QString()).toLower();
  if (lower.contains(QLatin1String("inverse")) || lower.contains(QLatin1String("coin"))) return QStringLiteral("inverse");
  if (lower.contains(QLatin1String("spot"))) return QStringLiteral("spot");
  if (lower.contains(QLatin1String("option"))) return QStringLiteral("option");
  return QStringLiteral("linear");
}

QString resolveFuturesMarginCoin(const QString& category, const QString& symbol, const QString& settleCoin) {
  if (category != u"linear") return {};
  const QString coin = settleCoin.trimmed().toUpper();
  if (!coin.isEmpty()) return coin;
  const QString upper = symbol.trimmed().toUpper();
  if (upper.endsWith(QLatin1String("USDC")) || upper.endsWith(QLatin1String("PERP")) ||
      upper.contains(QLatin1String("USDC-")) || upper.contains(QLatin1String("PERP-")))
    return QStringLiteral("USDC");
  return QStringLiteral("USDT");
}

Value mapFuturesOrder(const Value& raw, const QString& category, bool includeAvgPrice, const QString& settleCoin) {
  const QString symbol = text(raw, k_symbol);
  const QString side = text(raw, k_side).toUpper();
  const QString orderType = text(raw, k_orderType);
  QString status;
  for (const Key* key : {&k_orderStatus, &k_status, &k_order_state}) {
    const Value* found = raw.find(*key);
    if (found && !found->isNull()) {
      status = value_readers::valueText(*found);
      break;
    }
  }
  const QString stopOrderType = text(raw, k_stopOrderType);
  const double price = toDouble(raw.get(k_price));
  const double qty = toDouble(raw.get(k_qty));
  const double executed = toDouble(raw.get(k_cumExecQty));
  const double trigger = toDouble(raw.get(k_triggerPrice));
  double takeProfit = toDouble(raw.get(k_takeProfit));
  double stopLoss = toDouble(raw.get(k_stopLoss));
  const qint64 direction = toInt(raw.get(k_triggerDirection));
  const bool reduceOnly = toBool(raw.get(k_reduceOnly));
  const bool closePosition = toBool(raw.get(k_closeOnTrigger)) || reduceOnly;
  const QString positionSide = resolvePositionSide(toInt(raw.get(k_positionIdx)), side);

  // A reduce-only conditional order shows its trigger as the leg it is.
  const QString firstKind = resolvePlanKind(positionSide, side, stopOrderType, direction, stopLoss, takeProfit);
  if ((reduceOnly || closePosition) && trigger > 0 && !(takeProfit > 0) && !(stopLoss > 0)) {
    if (firstKind == u"tp") takeProfit = trigger;
    if (firstKind == u"sl") stopLoss = trigger;
  }
  const QString kind = resolvePlanKind(positionSide, side, stopOrderType, direction, stopLoss, takeProfit);

  const qint64 openTime = firstPositiveInt(raw, {"createdTime", "cTime", "createTime", "createdAt", "transactTime"});
  const qint64 updateTime =
      firstPositiveInt(raw, {"updatedTime", "uTime", "updateTime", "updatedAt", "createdTime", "cTime"});
  const qint64 time = openTime > 0 ? openTime : updateTime > 0 ? updateTime : clock().nowMs();
  const bool isPlan = trigger > 0 || (!stopOrderType.isEmpty() && stopOrderType.toUpper() != u"UNKNOWN");

  QString ownSettle = settleCoin;
  if (ownSettle.trimmed().isEmpty()) ownSettle = text(raw, k_settleCoin);

  Value row = Value::map();
  row.insert(k_symbol, symbol);
  row.insert(k_productType, category.toUpper());
  row.insert(k_marginCoin, resolveFuturesMarginCoin(category, symbol, ownSettle));
  row.insert(k_side, side);
  row.insert(k_positionSide, positionSide);
  row.insert(k_type, orderType.toUpper());
  row.insert(k_typeLabel, resolveOrderTypeLabel(isPlan, orderType, kind));
  row.insert(k_isAlgo, isPlan);
  row.insert(k_isPlan, isPlan);
  row.insert(k_planType, kind == u"tp"   ? QStringLiteral("take_profit")
                         : kind == u"sl" ? QStringLiteral("stop_loss")
                                         : stopOrderType);
  row.insert(k_reduceOnly, reduceOnly);
  row.insert(k_closePosition, closePosition);
  row.insert(k_price, price);
  row.insert(k_qty, qty);
  row.insert(k_executedQty, executed);
  row.insert(k_triggerPrice, trigger);
  row.insert(k_stopPrice, trigger);
  row.insert(k_triggerDirection, direction);
  row.insert(k_takeProfitPrice, takeProfit);
  row.insert(k_stopLossPrice, stopLoss);
  row.insert(k_status, status.toUpper());
  row.insert(k_statusLabel, resolveOrderStatusLabel(status));
  row.insert(k_openTime, openTime);
  row.insert(k_time, time);
  row.insert(k_orderId, text(raw, k_orderId));
  row.insert(k_clientOrderId, text(raw, k_orderLinkId));
  row.insert(k_timeInForce, text(raw, k_timeInForce));
  row.insert(k_isPerpetual, GeneralUtils::resolveIsPerpetual(Value(symbol)));
  row.insert(k_leverage, toDouble(raw.get(k_leverage)));
  row.insert(k_marginType, QString());
  if (includeAvgPrice) row.insert(k_avgPrice, toDouble(raw.get(k_avgPrice)));
  return row;
}

}  // namespace kw::bybit
