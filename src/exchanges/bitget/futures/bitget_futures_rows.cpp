#include "exchanges/bitget/futures/bitget_futures_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"

#include <cmath>

namespace kw::bitget {

namespace {

using value_readers::valueText;

using exchange_shared::firstPresent;
Value field(const Value& record, const char* key) { return exchange_shared::fieldOf(record, key); }

// A decimal beyond an integer's range (or no number at all) is no integer.
qint64 truncatedOrZero(double decimal) {
  const double whole = std::trunc(decimal);
  return std::isfinite(whole) && std::fabs(whole) < 9.2e18 ? qint64(whole) : 0;
}

QString upperText(const Value& value) { return valueText(value).trimmed().toUpper(); }
QString presentText(const Value& record, std::initializer_list<const char*> keys) {
  return valueText(firstPresent(record, keys));
}
double presentNumber(const Value& record, std::initializer_list<const char*> keys) {
  return toDouble(firstPresent(record, keys));
}
// The record with the fields of a nested order object over its own.
Value flattened(const Value& record) {
  const Value nested = firstPresent(record, {"orderInfo", "order", "orderData"});
  // Without a nested object the record is read as it is (a shared copy).
  if (!nested.isMap()) return record.isMap() ? record : Value::map();
  Value out = record.shallowCopy();
  for (const auto& [key, value] : nested.asMap()) out.insert(key, value);
  return out;
}

// Take-profit and stop-loss of a plan row from its trigger and plan type.
void adjustPlanTpSl(const Value& record, const QString& planType, double trigger, double& tp, double& sl) {
  if (planType == u"profit_plan" || planType == u"pos_profit") {
    if (tp <= 0 && trigger > 0) tp = trigger;
    sl = 0;
  } else if (planType == u"loss_plan" || planType == u"pos_loss") {
    if (sl <= 0 && trigger > 0) sl = trigger;
    tp = 0;
  } else if (planType == u"profit_loss" || planType == u"normal_plan" || planType == u"moving_plan") {
    if (trigger > 0 && tp == 0 && sl == 0) {
      const QString source = valueText(field(record, "orderSource")).toLower();
      if (source.contains(u"profit") || source.contains(u"take")) tp = trigger;
      else if (source.contains(u"loss") || source.contains(u"stop")) sl = trigger;
    }
  }
}

QString labelOf(bool limit, const char* limitKey, const char* otherKey) {
  return tr(QString::fromLatin1(limit ? limitKey : otherKey));
}

}  // namespace

namespace {

// A plain decimal text, a minus, digits and a point with at most fifteen
// digits, read at once: the value QString::toDouble gives it, both rounding
// exactly. None for any other text.
std::optional<double> plainDecimal(const QString& text) {
  constexpr qsizetype kLongest = 17;
  const qsizetype size = text.size();
  if (size == 0 || size > kLongest) return std::nullopt;
  char ascii[kLongest];
  int digits = 0;
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c >= u'0' && c <= u'9')
      ++digits;
    else if (c != u'.' && c != u'-')
      return std::nullopt;
    ascii[i] = static_cast<char>(c);
  }
  if (digits > 15) return std::nullopt;
  return num::parseDecimalAscii(std::string_view(ascii, static_cast<std::size_t>(size)));
}

}  // namespace

double toDouble(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  if (!value.isString()) return 0;
  if (const std::optional<double> plain = plainDecimal(value.stringRef())) return *plain;
  QString text = value.stringRef().trimmed();
  if (text.isEmpty()) return 0;
  text.remove(u',').remove(u'%');
  bool ok = false;
  const double parsed = text.toDouble(&ok);
  if (ok) return parsed;
  return value_readers::parseNumeric(Value(text)).value_or(0);
}

qint64 toInt(const Value& value) {
  if (value.isInt()) return value.toInt();
  if (value.isReal()) return truncatedOrZero(value.toDouble());
  const QString text = valueText(value).trimmed();
  if (text.isEmpty()) return 0;
  if (const qint64 ms = value_readers::isoDateTimeMs(text); ms != 0) return ms;
  bool ok = false;
  const qint64 whole = text.toLongLong(&ok);
  if (ok) return whole;
  const double decimal = text.toDouble(&ok);
  return ok && decimal > 0 ? truncatedOrZero(decimal) : 0;
}

double firstPositiveDouble(std::initializer_list<Value> values) {
  for (const Value& value : values) {
    if (const double x = toDouble(value); x > 0) return x;
  }
  return 0;
}

qint64 firstPositiveInt(std::initializer_list<Value> values) {
  for (const Value& value : values) {
    if (const qint64 x = toInt(value); x > 0) return x;
  }
  return 0;
}

bool toBitgetBool(const Value& value) {
  if (value.isBool()) return value.toBool();
  if (value.isNumber()) return value.toDouble() != 0;
  if (!value.isString()) return false;
  const QString text = value.stringRef().toLower();
  return text == u"true" || text == u"1" || text == u"yes";
}

QString normalizeStrictPositionSide(const Value& value) {
  const QString side = upperText(value);
  return side == u"LONG" || side == u"SHORT" ? side : QString();
}

QString normalizeBitgetPositionSide(const Value& value) {
  const QString side = upperText(value);
  if (side == u"LONG" || side == u"BUY") return QStringLiteral("LONG");
  if (side == u"SHORT" || side == u"SELL") return QStringLiteral("SHORT");
  return side;
}

QString normalizePlanType(const QString& text) {
  const QString type = text.trimmed().toLower();
  if (type == u"tp") return QStringLiteral("profit_plan");
  if (type == u"ptp") return QStringLiteral("pos_profit");
  if (type == u"sl") return QStringLiteral("loss_plan");
  if (type == u"psl") return QStringLiteral("pos_loss");
  if (type == u"pl") return QStringLiteral("profit_loss");
  if (type == u"track" || type == u"mtpsl") return QStringLiteral("moving_plan");
  return type;
}

bool inferReduceOnly(bool isPlan, const QString& orderType, const QString& planType) {
  if (!isPlan) return false;
  const QString plan = normalizePlanType(planType);
  if (plan == u"profit_loss" || plan == u"normal_plan") return false;
  if (plan.contains(u"profit") || plan.contains(u"loss")) return true;
  const QString type = orderType.toLower();
  return type.contains(u"take") || type.contains(u"profit") || type.contains(u"stop");
}

QString resolveOrderStatusLabel(const QString& status) {
  const QString s = status.toUpper();
  if (s.contains(u"PARTIALLY")) return tr(QStringLiteral("partially_filled_label"));
  if (s.contains(u"FILLED")) return tr(QStringLiteral("fully_filled_label"));
  if (s.contains(u"CANCEL")) return tr(QStringLiteral("canceled_label"));
  if (s.contains(u"EXPIRE")) return tr(QStringLiteral("expired_label"));
  if (s.contains(u"REJECT")) return tr(QStringLiteral("rejected_label"));
  return tr(QStringLiteral("new_label"));
}

QString resolveOrderTypeLabel(const QString& orderType, bool isPlan, const QString& planType) {
  const QString type = orderType.toLower();
  const bool limit = type.contains(u"limit");
  if (!isPlan) {
    if (limit) return tr(QStringLiteral("limit_entrust_label"));
    if (type.contains(u"market")) return tr(QStringLiteral("market_entrust_label"));
    return orderType;
  }
  const QString plan = normalizePlanType(planType);
  if (plan == u"profit_loss") return tr(QStringLiteral("tpsl_label"));
  if (plan == u"normal_plan") return labelOf(limit, "plan_limit_label", "plan_market_label");
  if (plan.contains(u"profit")) return labelOf(limit, "take_profit_limit_label", "take_profit_market_label");
  if (plan.contains(u"loss")) return labelOf(limit, "stop_loss_limit_label", "stop_loss_market_label");
  if (plan == u"moving_plan") return labelOf(limit, "trailing_limit_label", "trailing_market_label");
  return labelOf(limit, "plan_limit_label", "plan_market_label");
}

QString resolvePositionKey(const Value& positionSide, const Value& side, const QString& symbol) {
  const QString normalized = normalizeBitgetPositionSide(positionSide);
  const QString tail = normalized == u"LONG"    ? QStringLiteral("BUY")
                       : normalized == u"SHORT" ? QStringLiteral("SELL")
                                                : valueText(side).toUpper();
  return symbol.toUpper() + u'|' + tail;
}

QString resolvePositionProductType(const Value& row) {
  const QString type = upperText(field(row, "productType"));
  if (!type.isEmpty()) return type;
  const QString symbol = valueText(field(row, "symbol")).toUpper();
  if (symbol.endsWith(u"USDT")) return QStringLiteral("USDT-FUTURES");
  if (symbol.endsWith(u"USDC")) return QStringLiteral("USDC-FUTURES");
  return {};
}

namespace {

// The order row's keys and the fields it reads, hashed once: a history
// answer maps a thousand rows at a time.
// clang-format off
#define KW_BITGET_KEY(name) const Key k_##name(#name)
KW_BITGET_KEY(price); KW_BITGET_KEY(orderPrice); KW_BITGET_KEY(order_price); KW_BITGET_KEY(px); KW_BITGET_KEY(orderPx);
KW_BITGET_KEY(entrustPrice); KW_BITGET_KEY(priceAvg); KW_BITGET_KEY(averagePrice); KW_BITGET_KEY(avgFillPrice);
KW_BITGET_KEY(avgPrice); KW_BITGET_KEY(avgPx); KW_BITGET_KEY(fillPrice); KW_BITGET_KEY(executePrice);
KW_BITGET_KEY(dealPrice); KW_BITGET_KEY(size); KW_BITGET_KEY(orderSize); KW_BITGET_KEY(orderQty); KW_BITGET_KEY(totalSz);
KW_BITGET_KEY(qty); KW_BITGET_KEY(baseQty); KW_BITGET_KEY(newSize); KW_BITGET_KEY(volume); KW_BITGET_KEY(filledQty);
KW_BITGET_KEY(accFillSz); KW_BITGET_KEY(baseVolume); KW_BITGET_KEY(filledVolume); KW_BITGET_KEY(dealSize);
KW_BITGET_KEY(cumExecQty); KW_BITGET_KEY(executeSize); KW_BITGET_KEY(filledSize); KW_BITGET_KEY(triggerPrice);
KW_BITGET_KEY(triggerPx); KW_BITGET_KEY(planStatus); KW_BITGET_KEY(status); KW_BITGET_KEY(state);
KW_BITGET_KEY(tradeSide); KW_BITGET_KEY(trade_side); KW_BITGET_KEY(orderType); KW_BITGET_KEY(ordType);
KW_BITGET_KEY(side); KW_BITGET_KEY(planType); KW_BITGET_KEY(symbol); KW_BITGET_KEY(instId);
KW_BITGET_KEY(takeProfitPrice); KW_BITGET_KEY(presetTakeProfitPrice); KW_BITGET_KEY(presetStopSurplusPrice);
KW_BITGET_KEY(stopSurplusTriggerPrice); KW_BITGET_KEY(tpTriggerPrice); KW_BITGET_KEY(tpTriggerPx);
KW_BITGET_KEY(tpPrice); KW_BITGET_KEY(stopSurplusPrice); KW_BITGET_KEY(takeProfit); KW_BITGET_KEY(stopLossPrice);
KW_BITGET_KEY(presetStopLossPrice); KW_BITGET_KEY(stopLossTriggerPrice); KW_BITGET_KEY(slTriggerPrice);
KW_BITGET_KEY(slTriggerPx); KW_BITGET_KEY(slPrice); KW_BITGET_KEY(stopLoss); KW_BITGET_KEY(closePosition);
KW_BITGET_KEY(close); KW_BITGET_KEY(reduceOnly); KW_BITGET_KEY(reduce); KW_BITGET_KEY(holdSide);
KW_BITGET_KEY(positionSide); KW_BITGET_KEY(posSide); KW_BITGET_KEY(orderValue); KW_BITGET_KEY(orderAmount);
KW_BITGET_KEY(quoteQty); KW_BITGET_KEY(notional); KW_BITGET_KEY(orderNotional); KW_BITGET_KEY(quoteVolume);
KW_BITGET_KEY(quoteTurnover); KW_BITGET_KEY(dealAmount); KW_BITGET_KEY(cumExecValue); KW_BITGET_KEY(filledAmount);
KW_BITGET_KEY(filledValue); KW_BITGET_KEY(fillAmount); KW_BITGET_KEY(executeAmount); KW_BITGET_KEY(cTime);
KW_BITGET_KEY(createTime); KW_BITGET_KEY(createdTime); KW_BITGET_KEY(uTime); KW_BITGET_KEY(updateTime);
KW_BITGET_KEY(updatedTime); KW_BITGET_KEY(orderId); KW_BITGET_KEY(planId); KW_BITGET_KEY(id); KW_BITGET_KEY(clientOid);
KW_BITGET_KEY(clientOrderId); KW_BITGET_KEY(force); KW_BITGET_KEY(marginSize); KW_BITGET_KEY(productType);
KW_BITGET_KEY(marginCoin); KW_BITGET_KEY(type); KW_BITGET_KEY(typeLabel); KW_BITGET_KEY(isAlgo); KW_BITGET_KEY(isPlan);
KW_BITGET_KEY(rawPlanType); KW_BITGET_KEY(margin); KW_BITGET_KEY(executedQty); KW_BITGET_KEY(baseExecutedQty);
KW_BITGET_KEY(quoteExecutedQty); KW_BITGET_KEY(stopPrice); KW_BITGET_KEY(statusLabel); KW_BITGET_KEY(openTime);
KW_BITGET_KEY(time); KW_BITGET_KEY(timeInForce); KW_BITGET_KEY(isPerpetual); KW_BITGET_KEY(leverage);
KW_BITGET_KEY(marginType); KW_BITGET_KEY(marginMode);
#undef KW_BITGET_KEY
// clang-format on

// The first present, not-null value of the keys, read in place; null when
// none is (or the record is no map).
const Value& present(const Value& record, std::initializer_list<const Key*> keys) {
  return exchange_shared::firstPresentRef(record, keys);
}
double presentNumber(const Value& record, std::initializer_list<const Key*> keys) {
  return toDouble(present(record, keys));
}
QString presentText(const Value& record, std::initializer_list<const Key*> keys) {
  return valueText(present(record, keys));
}
// The first field reading above 0, else 0; a missing field reads as 0.
double firstPositiveField(const Value& record, std::initializer_list<const Key*> keys) {
  for (const Key* key : keys) {
    if (const double x = toDouble(record.get(*key)); x > 0) return x;
  }
  return 0;
}
qint64 firstPositiveIntField(const Value& record, std::initializer_list<const Key*> keys) {
  for (const Key* key : keys) {
    if (const qint64 x = toInt(record.get(*key)); x > 0) return x;
  }
  return 0;
}
// The value, or "" for none.
Value textOrEmpty(const Value& value) { return value.isNull() ? Value(QString()) : value; }

}  // namespace

Value mapFuturesOrder(const Value& source, bool isPlan, const QString& productType) {
  const Value record = flattened(source);
  const double limit =
      presentNumber(record, {&k_price, &k_orderPrice, &k_order_price, &k_px, &k_orderPx, &k_entrustPrice});
  const double avg = presentNumber(record, {&k_priceAvg, &k_averagePrice, &k_avgFillPrice, &k_avgPrice, &k_avgPx,
                                            &k_fillPrice, &k_executePrice, &k_dealPrice});
  const double size = presentNumber(
      record, {&k_size, &k_orderSize, &k_orderQty, &k_totalSz, &k_qty, &k_baseQty, &k_newSize, &k_volume});
  const double filled = presentNumber(record, {&k_filledQty, &k_accFillSz, &k_baseVolume, &k_filledVolume, &k_dealSize,
                                               &k_cumExecQty, &k_executeSize, &k_filledSize});
  const double trigger = presentNumber(record, {&k_triggerPrice, &k_triggerPx});
  const QString status =
      isPlan ? presentText(record, {&k_planStatus, &k_status}) : presentText(record, {&k_status, &k_state});
  const QString tradeSide = presentText(record, {&k_tradeSide, &k_trade_side}).trimmed().toUpper();
  const QString orderType = presentText(record, {&k_orderType, &k_ordType});
  QString side = upperText(record.get(k_side));
  if (side == u"LONG") side = QStringLiteral("BUY");
  if (side == u"SHORT") side = QStringLiteral("SELL");
  const QString rawPlanType = valueText(record.get(k_planType));
  const QString planType = normalizePlanType(rawPlanType);
  const QString symbol = presentText(record, {&k_symbol, &k_instId});

  double tp = firstPositiveField(
      record, {&k_takeProfitPrice, &k_presetTakeProfitPrice, &k_presetStopSurplusPrice, &k_stopSurplusTriggerPrice,
               &k_tpTriggerPrice, &k_tpTriggerPx, &k_tpPrice, &k_stopSurplusPrice, &k_takeProfit});
  double sl = firstPositiveField(record, {&k_stopLossPrice, &k_presetStopLossPrice, &k_stopLossTriggerPrice,
                                          &k_slTriggerPrice, &k_slTriggerPx, &k_slPrice, &k_stopLoss});
  if (isPlan) adjustPlanTpSl(record, planType, trigger, tp, sl);

  const bool closePosition = toBitgetBool(present(record, {&k_closePosition, &k_close}));
  bool reduceOnly = inferReduceOnly(isPlan, orderType, planType);
  if (toBitgetBool(present(record, {&k_reduceOnly, &k_reduce})) || closePosition) reduceOnly = true;
  if (tradeSide == u"OPEN") reduceOnly = false;
  if (tradeSide == u"CLOSE") reduceOnly = true;

  QString positionSide = normalizeStrictPositionSide(present(record, {&k_holdSide, &k_positionSide, &k_posSide}));
  if (positionSide.isEmpty()) {
    if (side == u"BUY") positionSide = reduceOnly ? QStringLiteral("SHORT") : QStringLiteral("LONG");
    else if (side == u"SELL") positionSide = reduceOnly ? QStringLiteral("LONG") : QStringLiteral("SHORT");
  }

  const double price = limit > 0 ? limit : (avg > 0 ? avg : 0);
  double quoteQty = presentNumber(record, {&k_orderValue, &k_orderAmount, &k_quoteQty, &k_notional, &k_orderNotional});
  if (quoteQty <= 0) quoteQty = price > 0 && size > 0 ? price * size : 0;
  double quoteExecuted = presentNumber(record, {&k_quoteVolume, &k_quoteTurnover, &k_dealAmount, &k_cumExecValue,
                                                &k_filledAmount, &k_filledValue, &k_fillAmount, &k_executeAmount});
  if (quoteExecuted <= 0 && avg > 0 && filled > 0) quoteExecuted = avg * filled;
  const qint64 openTime =
      firstPositiveIntField(record, {&k_cTime, &k_createTime, &k_createdTime, &k_uTime, &k_updateTime, &k_updatedTime});
  const Value& ownMargin = source.get(k_marginSize);

  // Room for every key below: growing each map costs more than the mapping.
  ValueMap fields;
  fields.reserve(37);
  Value row(std::move(fields));
  row.insert(k_symbol, symbol);
  row.insert(k_productType, productType.toUpper());
  row.insert(k_marginCoin, valueText(record.get(k_marginCoin)));
  row.insert(k_side, side);
  row.insert(k_positionSide, positionSide);
  row.insert(k_holdSide, normalizeStrictPositionSide(record.get(k_holdSide)));
  row.insert(k_tradeSide, tradeSide.toLower());
  row.insert(k_type, orderType.toUpper());
  row.insert(k_typeLabel, resolveOrderTypeLabel(orderType, isPlan, planType));
  row.insert(k_isAlgo, isPlan);
  row.insert(k_isPlan, isPlan);
  row.insert(k_rawPlanType, rawPlanType);
  row.insert(k_planType, planType);
  row.insert(k_reduceOnly, reduceOnly);
  row.insert(k_closePosition, closePosition);
  row.insert(k_price, price);
  row.insert(k_avgPrice, avg > 0 ? Value(avg) : (limit > 0 ? Value(limit) : Value(QStringLiteral("--"))));
  row.insert(k_margin, ownMargin.isNull() ? Value(0) : ownMargin);
  row.insert(k_qty, size);
  row.insert(k_baseQty, size);
  row.insert(k_quoteQty, quoteQty);
  row.insert(k_executedQty, filled);
  row.insert(k_baseExecutedQty, filled);
  row.insert(k_quoteExecutedQty, quoteExecuted);
  row.insert(k_stopPrice, trigger);
  row.insert(k_takeProfitPrice, tp);
  row.insert(k_stopLossPrice, sl);
  row.insert(k_status, status.toUpper());
  row.insert(k_statusLabel, resolveOrderStatusLabel(status));
  row.insert(k_openTime, openTime);
  row.insert(k_time, openTime > 0 ? openTime : clock().nowMs());
  row.insert(k_orderId, textOrEmpty(present(record, {&k_orderId, &k_planId, &k_id})));
  row.insert(k_clientOrderId, textOrEmpty(present(record, {&k_clientOid, &k_clientOrderId})));
  row.insert(k_timeInForce, textOrEmpty(record.get(k_force)));
  row.insert(k_isPerpetual, GeneralUtils::resolveIsPerpetual(Value(symbol)));
  row.insert(k_leverage, toDouble(record.get(k_leverage)));
  row.insert(k_marginType, valueText(record.get(k_marginMode)).toUpper());
  return row;
}

Value mapFuturesPosition(const Value& record, const std::optional<QString>& productType) {
  const double qty = std::abs(presentNumber(record, {"total", "position", "pos"}));
  const double mark = toDouble(field(record, "markPrice"));
  const double leverage = toDouble(field(record, "leverage"));
  const double keep = toDouble(field(record, "keepMarginRate"));
  const double notional = qty * mark;
  const double marginAmount =
      presentNumber(record, {"margin", "positionMargin", "position_margin", "positionMarginBalance", "marginSize"});
  const double upnl = presentNumber(record, {"uPnl", "unrealizedPL", "unrealized_pnl"});
  const QString positionSide = normalizeBitgetPositionSide(firstPresent(record, {"holdSide", "posSide"}));
  const QString symbol = presentText(record, {"symbol", "instId"});
  const QString type =
      productType ? productType->toUpper() : presentText(record, {"productType", "instType", "businessType"}).toUpper();
  const QString side = positionSide == u"LONG"    ? QStringLiteral("BUY")
                       : positionSide == u"SHORT" ? QStringLiteral("SELL")
                                                  : valueText(field(record, "side")).toUpper();
  // The exchange's own margin, else what the leverage holds.
  const double fromLeverage = leverage > 0 && notional / leverage > 0 ? notional / leverage : 0;
  const double margin = marginAmount > 0 ? marginAmount : fromLeverage;
  const QString marginMode = presentText(record, {"marginMode", "marginType"}).toUpper();
  return Value::object({
      {QStringLiteral("symbol"), symbol},
      {QStringLiteral("productType"), type},
      {QStringLiteral("side"), side},
      {QStringLiteral("positionSide"), positionSide},
      {QStringLiteral("qty"), qty},
      {QStringLiteral("openAvgPrice"), presentNumber(record, {"openPriceAvg", "avgOpenPrice"})},
      {QStringLiteral("closePrice"), toDouble(field(record, "liquidationPrice"))},
      {QStringLiteral("currentPrice"), mark},
      {QStringLiteral("unrealizedPnl"), upnl},
      {QStringLiteral("pnlRatio"), marginAmount > 0 ? upnl / marginAmount * 100 : 0.0},
      {QStringLiteral("margin"), margin},
      {QStringLiteral("maintMargin"), notional * keep},
      {QStringLiteral("marginRatio"), toDouble(field(record, "marginRatio")) * 100},
      {QStringLiteral("leverage"), leverage},
      {QStringLiteral("keepMarginRate"), keep},
      {QStringLiteral("notional"), notional},
      {QStringLiteral("marginType"), marginMode == u"ISOLATED" ? QStringLiteral("ISOLATED") : QStringLiteral("CROSS")},
      {QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(symbol))},
      {QStringLiteral("takeProfitPrice"), presentNumber(record, {"takeProfit", "takeProfitPrice"})},
      {QStringLiteral("stopLossPrice"), presentNumber(record, {"stopLoss", "stopLossPrice"})},
      {QStringLiteral("openTime"), toInt(firstPresent(record, {"openTime", "cTime", "createTime"}))},
      {QStringLiteral("time"), toInt(firstPresent(record, {"uTime", "updateTime", "openTime", "cTime", "createTime"}))},
  });
}

Value mapFuturesPositionFromWs(const Value& record, const Value* held, const QString& productType) {
  const Value row = mapFuturesPosition(record, productType);
  if (!held || !held->isMap()) return row;
  Value out = held->shallowCopy();
  for (const auto& [key, value] : row.asMap()) out.insert(key, value);
  const auto keepPositive = [&](const char* key) {
    const QString name = QString::fromLatin1(key);
    const double fresh = toDouble(row.value(name));
    out.insert(name, fresh > 0 ? fresh : (toDouble(held->value(name)) > 0 ? toDouble(held->value(name)) : 0.0));
  };
  keepPositive("takeProfitPrice");
  keepPositive("stopLossPrice");
  const auto firstTime = [](std::initializer_list<Value> values) {
    for (const Value& value : values) {
      if (const qint64 t = toInt(value); t >= 1) return t;
    }
    return qint64(0);
  };
  const Value heldOpen = held->value(QStringLiteral("openTime"));
  const Value heldTime = held->value(QStringLiteral("time"));
  out.insert(QStringLiteral("openTime"), firstTime({row.value(QStringLiteral("openTime")), heldOpen, heldTime}));
  out.insert(QStringLiteral("time"), firstTime({row.value(QStringLiteral("time")), heldTime, heldOpen}));
  if (upperText(row.value(QStringLiteral("productType"))).isEmpty()) {
    const Value heldType = held->value(QStringLiteral("productType"));
    out.insert(QStringLiteral("productType"), heldType.isNull() ? Value(QString()) : heldType);
  }
  return out;
}

}  // namespace kw::bitget
