#include "exchanges/bybit/account/bybit_account_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/value_readers.h"
#include "exchanges/bybit/futures/bybit_futures_rows.h"
#include "exchanges/bybit/futures/bybit_value_readers.h"
#include "foundation/literal_key.h"

#include <cmath>
#include <initializer_list>

namespace kw::bybit {

namespace {

using value_readers::valueText;

const Value kNull;

// The first present, non-null value of the names.
const Value& first(const Value& raw, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = raw.find(literalKey(key));
    if (found && !found->isNull()) return *found;
  }
  return kNull;
}

double number(const Value& raw, std::initializer_list<const char*> keys) { return toDouble(first(raw, keys)); }
QString text(const Value& raw, std::initializer_list<const char*> keys) { return valueText(first(raw, keys)); }
QString upper(const Value& raw, const char* key) { return text(raw, {key}).toUpper(); }

QString label(const char* key) { return tr(QString::fromLatin1(key)); }

// A positive first value of the names, else 0.
double positive(const Value& raw, std::initializer_list<const char*> keys) {
  const double value = number(raw, keys);
  return value > 0 ? value : 0;
}

QString spotTypeLabel(const QString& orderType, const QString& stopOrderType, const QString& orderFilter) {
  if (orderType.isEmpty()) return QStringLiteral("--");
  const bool limit = orderType == u"LIMIT";
  const auto pick = [&](const char* limitKey, const char* otherKey) { return label(limit ? limitKey : otherKey); };
  const bool tp = stopOrderType.contains(QLatin1String("TAKE_PROFIT"));
  const bool sl = stopOrderType.contains(QLatin1String("STOP_LOSS"));
  if ((tp && sl) || (!tp && !sl && orderFilter == u"TPSLORDER"))
    return pick("limit_take_profit_stop_loss_label", "market_take_profit_stop_loss_label");
  if (tp) return pick("take_profit_limit_label", "take_profit_market_label");
  if (sl) return pick("stop_loss_limit_label", "stop_loss_market_label");
  if (orderFilter == u"STOPORDER") return pick("conditional_limit_order_label", "conditional_market_order_label");
  return pick("limit_label", "market_label");
}

// The rows both spot order mappers share.
Value spotOrderRow(const Value& raw, bool listed) {
  const double trigger = number(raw, {"triggerPrice", "stopPx"});
  const double price = number(raw, {"price"});
  const double qty = number(raw, {"qty"});
  const double filled = number(raw, {"cumExecQty"});
  const double reference = price > 0 ? price : trigger;
  double quote = positive(raw, {"orderValue", "cumExecValue", "leavesValue"});
  if (!(quote > 0) && qty > 0 && reference > 0) quote = qty * reference;
  double quoteExecuted = positive(raw, {"cumExecValue", "execValue"});
  if (!(quoteExecuted > 0) && filled > 0 && reference > 0) quoteExecuted = filled * reference;
  const QString orderType = upper(raw, "orderType");
  const QString stopOrderType = upper(raw, "stopOrderType").trimmed();
  const QString orderFilter = upper(raw, "orderFilter").trimmed();
  const QString status = normalizeSpotStatus(raw.get(QStringLiteral("orderStatus")));
  const bool plan = trigger > 0 || (!stopOrderType.isEmpty() && stopOrderType != u"UNKNOWN") ||
                    orderFilter == u"TPSLORDER" || orderFilter == u"STOPORDER" ||
                    (!listed && orderType.contains(QLatin1String("STOP")));

  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), text(raw, {"symbol"}));
  row.insert(QStringLiteral("side"), upper(raw, "side"));
  row.insert(QStringLiteral("type"), orderType);
  row.insert(QStringLiteral("typeLabel"), spotTypeLabel(orderType.trimmed(), stopOrderType, orderFilter));
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("executedQty"), filled);
  row.insert(QStringLiteral("filledQty"), filled);
  row.insert(QStringLiteral("quoteQty"), quote);
  row.insert(QStringLiteral("quoteExecutedQty"), quoteExecuted);
  row.insert(QStringLiteral("triggerPrice"), trigger);
  row.insert(QStringLiteral("stopPrice"), trigger);
  row.insert(QStringLiteral("takeProfitPrice"), number(raw, {"takeProfit"}));
  row.insert(QStringLiteral("stopLossPrice"), number(raw, {"stopLoss"}));
  for (const char* key : {"tpOrderType", "slOrderType", "tpTriggerBy", "slTriggerBy", "triggerBy"})
    row.insert(QString::fromLatin1(key), text(raw, {key}));
  row.insert(QStringLiteral("tpLimitPrice"), number(raw, {"tpLimitPrice"}));
  row.insert(QStringLiteral("slLimitPrice"), number(raw, {"slLimitPrice"}));
  row.insert(QStringLiteral("status"), status);
  row.insert(QStringLiteral("statusLabel"), resolveOrderStatusLabel(status));
  row.insert(QStringLiteral("time"), listed ? toInt(first(raw, {"updatedTime", "createdTime"}))
                                            : toInt(first(raw, {"updatedTime", "createdTime", "ts"})));
  row.insert(QStringLiteral("orderId"), text(raw, {"orderId"}));
  const QString clientOrderId = text(raw, {"orderLinkId"});
  row.insert(QStringLiteral("clientOrderId"), listed ? clientOrderId.trimmed() : clientOrderId);
  row.insert(QStringLiteral("orderFilter"), text(raw, {"orderFilter"}));
  row.insert(QStringLiteral("triggerDirection"), toInt(raw.get(QStringLiteral("triggerDirection"))));
  row.insert(QStringLiteral("planType"), listed ? (stopOrderType.isEmpty() ? orderFilter : stopOrderType)
                                                : text(raw, {"stopOrderType", "orderFilter"}));
  row.insert(QStringLiteral("isPlan"), plan);
  row.insert(QStringLiteral("isAlgo"), plan);
  if (listed) {
    const QString parentId = text(raw, {"parentOrderId"}).trimmed();
    const QString parentLinkId = text(raw, {"parentOrderLinkId"}).trimmed();
    const QString createType = text(raw, {"createType"}).trimmed();
    const QString lowerClient = clientOrderId.trimmed().toLower();
    const QString upperCreate = createType.toUpper();
    row.insert(QStringLiteral("parentOrderId"), parentId);
    row.insert(QStringLiteral("parentOrderLinkId"), parentLinkId);
    row.insert(QStringLiteral("createType"), createType);
    row.insert(QStringLiteral("isTpSl"), !parentId.isEmpty() || !parentLinkId.isEmpty() ||
                                             lowerClient.endsWith(QLatin1String("_tp")) ||
                                             lowerClient.endsWith(QLatin1String("_sl")) ||
                                             upperCreate.contains(QLatin1String("TAKEPROFIT")) ||
                                             upperCreate.contains(QLatin1String("STOPLOSS")));
  }
  return row;
}

Value spotTradeRow(const Value& raw, bool listed) {
  const double qty = number(raw, {"execQty", "execSize"});
  const double price = number(raw, {"execPrice"});
  double quote = positive(raw, {"execValue"});
  if (!(quote > 0) && qty > 0 && price > 0) quote = qty * price;
  const QString orderType = upper(raw, "orderType");
  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), text(raw, {"symbol"}));
  row.insert(QStringLiteral("side"), upper(raw, "side"));
  row.insert(QStringLiteral("type"), orderType);
  if (!listed || !orderType.trimmed().isEmpty())
    row.insert(QStringLiteral("typeLabel"), spotTypeLabel(orderType.trimmed(), upper(raw, "stopOrderType").trimmed(),
                                                          upper(raw, "orderFilter").trimmed()));
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("quoteQty"), quote);
  row.insert(QStringLiteral("fee"), number(raw, {"execFee", "fee"}));
  row.insert(QStringLiteral("feeAsset"), text(raw, {"feeToken", "feeCurrency", "feeCoin", "feeCcy"}));
  row.insert(QStringLiteral("time"), listed ? toInt(first(raw, {"execTime", "createdTime"}))
                                            : toInt(first(raw, {"execTime", "createdTime", "ts"})));
  row.insert(QStringLiteral("orderId"), text(raw, {"orderId"}));
  row.insert(QStringLiteral("tradeId"), text(raw, {"execId"}));
  return row;
}

}  // namespace

Value mapFuturesPosition(const Value& raw, const QString& category) {
  const QString symbol = text(raw, {"symbol"});
  const QString side = upper(raw, "side");
  const double unrealized = number(raw, {"unrealisedPnl", "unrealizedPnl"});
  const double initial = number(raw, {"positionIM", "positionIMByMp", "im"});
  const double margin = initial > 0 ? initial : 0;
  const double maint = number(raw, {"positionMM", "positionMMByMp", "mm"});
  const Value& tradeMode = first(raw, {"tradeMode", "marginMode"});
  const bool isolated = valueText(tradeMode).toLower() == u"isolated" || (tradeMode.isNumber() && toInt(tradeMode) == 1) ||
                        (tradeMode.isString() && tradeMode.stringRef().trimmed() == u"1");
  const double balance = isolated ? margin + unrealized : 0;
  const double mark = number(raw, {"markPrice", "markPx", "lastPrice"});

  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), symbol);
  row.insert(QStringLiteral("productType"), category.toUpper());
  row.insert(QStringLiteral("marginCoin"), resolveFuturesMarginCoin(category, symbol, text(raw, {"settleCoin"})));
  row.insert(QStringLiteral("side"), side);
  row.insert(QStringLiteral("positionSide"), resolvePositionSide(toInt(raw.get(QStringLiteral("positionIdx"))), side));
  row.insert(QStringLiteral("qty"), std::fabs(number(raw, {"size"})));
  row.insert(QStringLiteral("openAvgPrice"), number(raw, {"avgPrice", "entryPrice"}));
  row.insert(QStringLiteral("closePrice"), number(raw, {"liqPrice", "liquidationPrice"}));
  row.insert(QStringLiteral("markPrice"), mark);
  row.insert(QStringLiteral("currentPrice"), mark);
  row.insert(QStringLiteral("unrealizedPnl"), unrealized);
  row.insert(QStringLiteral("initialMargin"), initial);
  row.insert(QStringLiteral("margin"), margin);
  row.insert(QStringLiteral("maintMargin"), maint);
  row.insert(QStringLiteral("marginType"), isolated ? QStringLiteral("ISOLATED") : QStringLiteral("CROSS"));
  row.insert(QStringLiteral("marginBalance"), balance);
  row.insert(QStringLiteral("marginRatio"), balance > 0 ? maint / balance : 0.0);
  row.insert(QStringLiteral("pnlRatio"), margin > 0 ? unrealized / margin * 100 : 0.0);
  row.insert(QStringLiteral("notional"), number(raw, {"positionValue", "positionBalance"}));
  row.insert(QStringLiteral("leverage"), number(raw, {"leverage", "realLeverage"}));
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(symbol)));
  row.insert(QStringLiteral("takeProfitPrice"), number(raw, {"takeProfit"}));
  row.insert(QStringLiteral("stopLossPrice"), number(raw, {"stopLoss"}));
  row.insert(QStringLiteral("openTime"),
             firstPositiveInt({first(raw, {"createdTime", "cTime", "openTime"}), first(raw, {"updatedTime", "uTime"})}));
  row.insert(QStringLiteral("time"), firstPositiveInt({first(raw, {"updatedTime", "uTime", "createdTime", "cTime"})}));
  return row;
}

QString resolveCategoryFromTopic(const Value& raw, const QString& topic) {
  const QString own = text(raw, {"category"}).toLower();
  if (!own.isEmpty()) return own;
  return topic.toLower().contains(QLatin1String("inverse")) ? QStringLiteral("inverse") : QStringLiteral("linear");
}

QString resolvePositionKey(const QString& positionSide, const QString& side, const QString& symbol) {
  const QString position = positionSide.toUpper();
  const QString keySide = position == u"LONG" ? QStringLiteral("BUY") : position == u"SHORT" ? QStringLiteral("SELL")
                                                                                              : side.toUpper();
  return symbol.toUpper() + QLatin1Char('|') + keySide;
}

Value mergePushedPosition(const Value& pushed, const Value* held) {
  if (!held) return pushed;
  Value merged = held->deepCopy();
  for (const auto& [key, value] : pushed.asMap()) merged.insert(key, value);
  for (const char* key : {"takeProfitPrice", "stopLossPrice"}) {
    const QString name = QString::fromLatin1(key);
    const double now = toDouble(pushed.get(name));
    const double before = toDouble(held->get(name));
    merged.insert(name, now > 0 ? now : before > 0 ? before : 0.0);
  }
  const auto time = [&](const char* own, const char* other) {
    const qint64 now = toInt(pushed.get(QString::fromLatin1(own)));
    if (now >= 1) return now;
    const qint64 before = toInt(held->get(QString::fromLatin1(own)));
    return before >= 1 ? before : toInt(held->get(QString::fromLatin1(other)));
  };
  const qint64 openTime = time("openTime", "time");
  const qint64 rowTime = time("time", "openTime");
  merged.insert(QStringLiteral("openTime"), openTime);
  merged.insert(QStringLiteral("time"), rowTime);
  return merged;
}

Value mapFuturesPositionHistory(const Value& raw, const QString& category, const QString& querySettleCoin) {
  const QString symbol = text(raw, {"symbol"});
  const double qty = std::fabs(number(raw, {"closedSize", "qty", "size"}));
  const double entry = number(raw, {"avgEntryPrice"});
  const double pnl = number(raw, {"closedPnl"});
  const double leverage = number(raw, {"leverage"});
  double notional = number(raw, {"cumEntryValue", "entryValue", "openValue"});
  if (!(notional > 0)) notional = entry * qty;
  const double margin = leverage > 0 ? notional / leverage : 0;
  const Value* own = raw.find(QStringLiteral("settleCoin"));
  QString coin = (own && !own->isNull() ? valueText(*own) : querySettleCoin).trimmed().toUpper();
  if (coin.isEmpty()) coin = resolveFuturesMarginCoin(category, symbol, QString());
  // "side" is the closing order's: a sell closed a long position.
  const QString closing = upper(raw, "side");
  const bool closedLong = closing == u"SELL";
  const bool closedShort = closing == u"BUY";
  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), symbol);
  row.insert(QStringLiteral("productType"), category.toUpper());
  row.insert(QStringLiteral("marginCoin"), coin);
  row.insert(QStringLiteral("settleCoin"), coin);
  row.insert(QStringLiteral("side"), closedLong ? QStringLiteral("BUY") : closedShort ? QStringLiteral("SELL") : QString());
  row.insert(QStringLiteral("positionSide"),
             closedLong ? QStringLiteral("LONG") : closedShort ? QStringLiteral("SHORT") : QString());
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("openAvgPrice"), entry);
  row.insert(QStringLiteral("closePrice"), number(raw, {"avgExitPrice"}));
  row.insert(QStringLiteral("unrealizedPnl"), pnl);
  row.insert(QStringLiteral("realizedPnl"), pnl);
  row.insert(QStringLiteral("notional"), notional);
  row.insert(QStringLiteral("margin"), margin);
  row.insert(QStringLiteral("pnlRatio"), margin > 0 ? pnl / margin * 100 : notional > 0 ? pnl / notional * 100 : 0.0);
  row.insert(QStringLiteral("statusLabel"), label("fully_closed_label"));
  row.insert(QStringLiteral("openTime"), toInt(raw.get(QStringLiteral("createdTime"))));
  row.insert(QStringLiteral("closeTime"), toInt(raw.get(QStringLiteral("updatedTime"))));
  row.insert(QStringLiteral("orderId"), text(raw, {"orderId"}));
  row.insert(QStringLiteral("isPerpetual"), GeneralUtils::resolveIsPerpetual(Value(symbol)));
  row.insert(QStringLiteral("leverage"), leverage);
  return row;
}

QString normalizeSpotStatus(const Value& status) {
  const QString upperStatus = valueText(status).trimmed().toUpper();
  if (upperStatus == u"PARTIALLYFILLED") return QStringLiteral("PARTIALLY_FILLED");
  if (upperStatus == u"CANCELLED") return QStringLiteral("CANCELED");
  return upperStatus;
}

bool isActiveSpotStatus(const Value& status) { return isActiveOrderStatus(normalizeSpotStatus(status)); }

QString resolveSpotTypeLabel(const Value& raw) {
  return spotTypeLabel(upper(raw, "orderType").trimmed(), upper(raw, "stopOrderType").trimmed(),
                       upper(raw, "orderFilter").trimmed());
}

Value mapSpotOrderFromWs(const Value& raw) { return spotOrderRow(raw, false); }
Value mapSpotTradeFromWs(const Value& raw) { return spotTradeRow(raw, false); }
Value mapSpotOrder(const Value& raw) { return spotOrderRow(raw, true); }
Value mapSpotTrade(const Value& raw) { return spotTradeRow(raw, true); }

}  // namespace kw::bybit
