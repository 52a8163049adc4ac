#include "exchanges/bitget/bitget_futures_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/scheduler.h"

#include <cmath>

namespace kw::bitget {

namespace {

using value_readers::valueText;

using exchange_shared::firstPresent;
Value field(const Value& record, const char* key) { return exchange_shared::fieldOf(record, key); }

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

double toDouble(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  if (!value.isString()) return 0;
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
  if (value.isReal()) return qint64(std::trunc(value.toDouble()));
  const QString text = valueText(value).trimmed();
  if (text.isEmpty()) return 0;
  if (const qint64 ms = value_readers::isoDateTimeMs(text); ms != 0) return ms;
  bool ok = false;
  const qint64 whole = text.toLongLong(&ok);
  if (ok) return whole;
  const double decimal = text.toDouble(&ok);
  return ok && decimal > 0 ? qint64(std::trunc(decimal)) : 0;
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

Value mapFuturesOrder(const Value& source, bool isPlan, const QString& productType) {
  const Value record = flattened(source);
  const double limit = presentNumber(record, {"price", "orderPrice", "order_price", "px", "orderPx", "entrustPrice"});
  const double avg = presentNumber(record, {"priceAvg", "averagePrice", "avgFillPrice", "avgPrice", "avgPx",
                                            "fillPrice", "executePrice", "dealPrice"});
  const double size =
      presentNumber(record, {"size", "orderSize", "orderQty", "totalSz", "qty", "baseQty", "newSize", "volume"});
  const double filled = presentNumber(record, {"filledQty", "accFillSz", "baseVolume", "filledVolume", "dealSize",
                                               "cumExecQty", "executeSize", "filledSize"});
  const double trigger = presentNumber(record, {"triggerPrice", "triggerPx"});
  const QString status =
      isPlan ? presentText(record, {"planStatus", "status"}) : presentText(record, {"status", "state"});
  const QString tradeSide = presentText(record, {"tradeSide", "trade_side"}).trimmed().toUpper();
  const QString orderType = presentText(record, {"orderType", "ordType"});
  QString side = upperText(field(record, "side"));
  if (side == u"LONG") side = QStringLiteral("BUY");
  if (side == u"SHORT") side = QStringLiteral("SELL");
  const QString rawPlanType = valueText(field(record, "planType"));
  const QString planType = normalizePlanType(rawPlanType);
  const QString symbol = presentText(record, {"symbol", "instId"});

  double tp = firstPositiveDouble({field(record, "takeProfitPrice"), field(record, "presetTakeProfitPrice"),
                            field(record, "presetStopSurplusPrice"), field(record, "stopSurplusTriggerPrice"),
                            field(record, "tpTriggerPrice"), field(record, "tpTriggerPx"), field(record, "tpPrice"),
                            field(record, "stopSurplusPrice"), field(record, "takeProfit")});
  double sl = firstPositiveDouble({field(record, "stopLossPrice"), field(record, "presetStopLossPrice"),
                                   field(record, "stopLossTriggerPrice"), field(record, "slTriggerPrice"),
                                   field(record, "slTriggerPx"), field(record, "slPrice"), field(record, "stopLoss")});
  if (isPlan) adjustPlanTpSl(record, planType, trigger, tp, sl);

  const bool closePosition = toBitgetBool(firstPresent(record, {"closePosition", "close"}));
  bool reduceOnly = inferReduceOnly(isPlan, orderType, planType);
  if (toBitgetBool(firstPresent(record, {"reduceOnly", "reduce"})) || closePosition) reduceOnly = true;
  if (tradeSide == u"OPEN") reduceOnly = false;
  if (tradeSide == u"CLOSE") reduceOnly = true;

  QString positionSide = normalizeStrictPositionSide(firstPresent(record, {"holdSide", "positionSide", "posSide"}));
  if (positionSide.isEmpty()) {
    if (side == u"BUY") positionSide = reduceOnly ? QStringLiteral("SHORT") : QStringLiteral("LONG");
    else if (side == u"SELL") positionSide = reduceOnly ? QStringLiteral("LONG") : QStringLiteral("SHORT");
  }

  const double price = limit > 0 ? limit : (avg > 0 ? avg : 0);
  double quoteQty = presentNumber(record, {"orderValue", "orderAmount", "quoteQty", "notional", "orderNotional"});
  if (quoteQty <= 0) quoteQty = price > 0 && size > 0 ? price * size : 0;
  double quoteExecuted = presentNumber(record, {"quoteVolume", "quoteTurnover", "dealAmount", "cumExecValue",
                                                "filledAmount", "filledValue", "fillAmount", "executeAmount"});
  if (quoteExecuted <= 0 && avg > 0 && filled > 0) quoteExecuted = avg * filled;
  const qint64 openTime = firstPositiveInt({field(record, "cTime"), field(record, "createTime"),
                                            field(record, "createdTime"), field(record, "uTime"),
                                            field(record, "updateTime"), field(record, "updatedTime")});
  const Value orderId = firstPresent(record, {"orderId", "planId", "id"});
  const Value clientOid = firstPresent(record, {"clientOid", "clientOrderId"});
  const Value force = field(record, "force");
  const Value ownMargin = field(source, "marginSize");

  return Value::object({
      {QStringLiteral("symbol"), symbol},
      {QStringLiteral("productType"), productType.toUpper()},
      {QStringLiteral("marginCoin"), valueText(field(record, "marginCoin"))},
      {QStringLiteral("side"), side},
      {QStringLiteral("positionSide"), positionSide},
      {QStringLiteral("holdSide"), normalizeStrictPositionSide(field(record, "holdSide"))},
      {QStringLiteral("tradeSide"), tradeSide.toLower()},
      {QStringLiteral("type"), orderType.toUpper()},
      {QStringLiteral("typeLabel"), resolveOrderTypeLabel(orderType, isPlan, planType)},
      {QStringLiteral("isAlgo"), isPlan},
      {QStringLiteral("isPlan"), isPlan},
      {QStringLiteral("rawPlanType"), rawPlanType},
      {QStringLiteral("planType"), planType},
      {QStringLiteral("reduceOnly"), reduceOnly},
      {QStringLiteral("closePosition"), closePosition},
      {QStringLiteral("price"), price},
      {QStringLiteral("avgPrice"), avg > 0 ? Value(avg) : (limit > 0 ? Value(limit) : Value(QStringLiteral("--")))},
      {QStringLiteral("margin"), ownMargin.isNull() ? Value(0) : ownMargin},
      {QStringLiteral("qty"), size},
      {QStringLiteral("baseQty"), size},
      {QStringLiteral("quoteQty"), quoteQty},
      {QStringLiteral("executedQty"), filled},
      {QStringLiteral("baseExecutedQty"), filled},
      {QStringLiteral("quoteExecutedQty"), quoteExecuted},
      {QStringLiteral("stopPrice"), trigger},
      {QStringLiteral("takeProfitPrice"), tp},
      {QStringLiteral("stopLossPrice"), sl},
      {QStringLiteral("status"), status.toUpper()},
      {QStringLiteral("statusLabel"), resolveOrderStatusLabel(status)},
      {QStringLiteral("openTime"), openTime},
      {QStringLiteral("time"), openTime > 0 ? openTime : clock().nowMs()},
      {QStringLiteral("orderId"), orderId.isNull() ? Value(QString()) : orderId},
      {QStringLiteral("clientOrderId"), clientOid.isNull() ? Value(QString()) : clientOid},
      {QStringLiteral("timeInForce"), force.isNull() ? Value(QString()) : force},
      {QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(symbol))},
      {QStringLiteral("leverage"), toDouble(field(record, "leverage"))},
      {QStringLiteral("marginType"), valueText(field(record, "marginMode")).toUpper()},
  });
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
