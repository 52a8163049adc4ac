#include "exchanges/okx/spot/okx_spot_rows.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/futures/okx_swap_rows.h"

#include <initializer_list>

namespace kw::okx {

namespace {

const Value kNull;

const Value& chain(const Value& raw, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = raw.find(QString::fromLatin1(key));
    if (found && !found->isNull()) return *found;
  }
  return kNull;
}

double number(const Value& raw, std::initializer_list<const char*> keys) { return toDouble(chain(raw, keys)); }
QString text(const Value& raw, std::initializer_list<const char*> keys) {
  return value_readers::valueText(chain(raw, keys));
}
// The first of two ids that is not blank, as received; an algo order's
// "ordId" is an empty text until it triggers.
Value idOf(const Value& raw, const char* first, const char* second) {
  const Value& id = raw.get(QString::fromLatin1(first));
  if (!value_readers::valueText(id).trimmed().isEmpty()) return id;
  const Value& other = raw.get(QString::fromLatin1(second));
  return other.isNull() ? id : other;
}

// The value as received, or an empty text when the chain finds none.
Value rawOrEmpty(const Value& raw, std::initializer_list<const char*> keys) {
  const Value& found = chain(raw, keys);
  return found.isNull() ? Value(QString()) : found;
}

bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (text.contains(QLatin1String(part))) return true;
  return false;
}

QString label(const char* key) { return tr(QString::fromLatin1(key)); }

// Take-profit and stop-loss triggers, the attached legs completing what the
// order lacks; the walk ends at the first leg that leaves both set.
std::pair<double, double> spotTpSl(const Value& raw) {
  double tp = number(raw, {"tpTriggerPx"});
  double sl = number(raw, {"slTriggerPx"});
  const Value& legs = raw.get(QStringLiteral("attachAlgoOrds"));
  if ((tp > 0 && sl > 0) || !legs.isList()) return {tp, sl};
  for (const Value& leg : legs.asList()) {
    if (!leg.isMap()) continue;
    if (!(tp > 0)) tp = number(leg, {"tpTriggerPx", "takeProfit", "tpPx"});
    if (!(sl > 0)) sl = number(leg, {"slTriggerPx", "stopLoss", "slPx"});
    if (tp > 0 && sl > 0) break;
  }
  return {tp, sl};
}

// A fill row's symbol, side and type.
Value fillHead(const Value& raw, const QString& type) {
  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), chain(raw, {"instId", "symbol"}));
  row.insert(QStringLiteral("side"), text(raw, {"side"}).toUpper());
  row.insert(QStringLiteral("type"), type);
  return row;
}

// A fill's price, size, quote amount, fee and time. The fee keeps OKX's
// sign: negative is a fee charged, positive a rebate.
void insertFillAmounts(Value& row, const Value& raw, double price, double qty) {
  double quote = number(raw, {"fillNotionalUsd", "fillNotional"});
  if (!(quote > 0)) quote = qty > 0 && price > 0 ? qty * price : 0.0;
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("quoteQty"), quote);
  row.insert(QStringLiteral("fee"), number(raw, {"fee"}));
  row.insert(QStringLiteral("feeAsset"), rawOrEmpty(raw, {"feeCcy"}));
  row.insert(QStringLiteral("time"), toInt(chain(raw, {"fillTime", "uTime", "cTime"})));
}

bool isPlanType(const QString& lower) { return containsAny(lower, {"conditional", "trigger", "oco", "move_order_stop"}); }

}  // namespace

// --- Pushed rows.

QString resolveOkxSpotTypeLabel(const QString& text, bool algo) {
  const QString lower = text.toLower();
  const bool limit = lower.contains(QLatin1String("limit"));
  const auto pick = [limit](const char* limitKey, const char* marketKey) { return label(limit ? limitKey : marketKey); };
  if (containsAny(lower, {"conditional", "oco"}))
    return pick("limit_take_profit_stop_loss_label", "market_take_profit_stop_loss_label");
  if (containsAny(lower, {"trigger", "move_order_stop"}) || algo)
    return pick("conditional_limit_order_label", "conditional_market_order_label");
  if (lower.contains(QLatin1String("stop"))) return pick("stop_loss_limit_label", "stop_loss_market_label");
  if (lower.contains(QLatin1String("take_profit"))) return pick("take_profit_limit_label", "take_profit_market_label");
  return pick("limit_label", "market_label");
}

bool isActiveSpotOrderStatus(const Value& status) {
  const QString upper = value_readers::valueText(status).toUpper();
  return upper == u"LIVE" || upper == u"NEW" || upper == u"PARTIALLY_FILLED" || upper == u"ORDERING";
}

Value mapSpotOrderFromWs(const Value& raw, bool algo) {
  const double trigger = number(raw, {"triggerPx", "slTriggerPx", "tpTriggerPx", "stopPx"});
  const double price = number(raw, {"px", "orderPx"});
  const double qty = number(raw, {"sz"});
  const double filled = number(raw, {"accFillSz"});
  const double effective = price > 0 ? price : trigger > 0 ? trigger : number(raw, {"slOrdPx", "tpOrdPx", "ordPx"});
  const QString planType = text(raw, {"algoOrdType", "ordType", "tpOrdKind", "slOrdKind"}).trimmed();
  const bool isPlan = algo || trigger > 0 || isPlanType(planType.toLower());
  const auto [takeProfit, stopLoss] = spotTpSl(raw);
  const double shownTrigger = trigger > 0 ? trigger : takeProfit > 0 ? takeProfit : stopLoss > 0 ? stopLoss : trigger;
  const QString type = text(raw, {"ordType", "algoOrdType", "orderType"}).toUpper();
  const QString status = text(raw, {"state", "status"}).toUpper();
  double quote = number(raw, {"notionalUsd", "notional", "ordNotional"});
  if (!(quote > 0)) quote = qty > 0 && effective > 0 ? qty * effective : 0.0;
  double quoteFilled = number(raw, {"fillNotionalUsd", "fillNotional", "accFillNotionalUsd", "accFillNotional"});
  if (!(quoteFilled > 0)) quoteFilled = filled > 0 && effective > 0 ? filled * effective : 0.0;

  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), chain(raw, {"instId", "symbol"}));
  row.insert(QStringLiteral("side"), text(raw, {"side"}).toUpper());
  row.insert(QStringLiteral("type"), type);
  row.insert(QStringLiteral("typeLabel"), resolveOkxSpotTypeLabel(planType.isEmpty() ? type : planType.toUpper(), isPlan));
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("qty"), qty);
  row.insert(QStringLiteral("executedQty"), filled);
  row.insert(QStringLiteral("filledQty"), filled);
  row.insert(QStringLiteral("quoteQty"), quote);
  row.insert(QStringLiteral("quoteExecutedQty"), quoteFilled);
  row.insert(QStringLiteral("triggerPrice"), shownTrigger);
  row.insert(QStringLiteral("stopPrice"), shownTrigger);
  row.insert(QStringLiteral("takeProfitPrice"), takeProfit);
  row.insert(QStringLiteral("stopLossPrice"), stopLoss);
  row.insert(QStringLiteral("status"), status);
  row.insert(QStringLiteral("statusLabel"), resolveOrderStatusLabel(status));
  row.insert(QStringLiteral("time"), toInt(chain(raw, {"uTime", "cTime"})));
  row.insert(QStringLiteral("orderId"), idOf(raw, "ordId", "algoId"));
  row.insert(QStringLiteral("clientOrderId"), idOf(raw, "clOrdId", "algoClOrdId"));
  row.insert(QStringLiteral("algoId"), rawOrEmpty(raw, {"algoId"}));
  row.insert(QStringLiteral("planType"), planType);
  row.insert(QStringLiteral("isPlan"), isPlan);
  row.insert(QStringLiteral("isAlgo"), algo || isPlan);
  return row;
}

Value mapSpotTradeFromWs(const Value& raw, bool algo) {
  const QString type = text(raw, {"ordType", "orderType"}).toUpper();
  Value row = fillHead(raw, type);
  row.insert(QStringLiteral("typeLabel"), resolveOkxSpotTypeLabel(type, algo));
  insertFillAmounts(row, raw, number(raw, {"fillPx"}), number(raw, {"fillSz"}));
  row.insert(QStringLiteral("orderId"), chain(raw, {"ordId"}));
  row.insert(QStringLiteral("tradeId"), chain(raw, {"tradeId", "fillTradeId"}));
  return row;
}

// --- REST rows.

std::optional<QString> splitOkxSpotOrderSymbol(const QString& symbol) {
  QString compact = symbol;
  compact.remove(u'-');
  compact = compact.toUpper();
  if (compact.isEmpty()) return std::nullopt;
  for (const char* quote : {"USDT", "USDC", "USD", "BTC", "ETH", "OKB"}) {
    const QLatin1String q(quote);
    if (compact.size() > q.size() && compact.endsWith(q)) return QString(q);
  }
  return std::nullopt;
}

bool isOkxSpotQuoteSizedOrder(const QString& symbolQuote, const QString& side, const QString& tradeQuote,
                              double price) {
  return side == u"BUY" && !(price > 0) && !symbolQuote.isEmpty() && !tradeQuote.isEmpty() &&
         symbolQuote.compare(tradeQuote, Qt::CaseInsensitive) == 0;
}

QString resolveOkxSpotAlgoGroupKey(const Value& raw) {
  QStringList candidates{text(raw, {"algoClOrdId"}).trimmed(), text(raw, {"clOrdId"}).trimmed()};
  const Value& legs = raw.get(QStringLiteral("attachAlgoOrds"));
  if (legs.isList())
    for (const Value& leg : legs.asList())
      if (leg.isMap()) candidates << text(leg, {"attachAlgoClOrdId"}).trimmed();
  for (const QString& candidate : candidates) {
    QString key;
    for (QChar c : candidate)
      if (c.unicode() < 0x80 && c.isLetterOrNumber()) key.append(c);
    if (key.size() > 32) key = key.right(32);
    if (!key.isEmpty()) return key;
  }
  return {};
}

QString okxSpotOrderUniqueKey(const Value& row) {
  const auto id = [&](const char* key) { return value_readers::valueText(row.get(QString::fromLatin1(key))).trimmed(); };
  if (const QString algoId = id("algoId"); !algoId.isEmpty()) return QStringLiteral("algo:") + algoId;
  if (const QString orderId = id("orderId"); !orderId.isEmpty()) return QStringLiteral("ord:") + orderId;
  if (const QString clientId = id("clientOrderId"); !clientId.isEmpty()) return QStringLiteral("cl:") + clientId;
  return {};
}

QString resolveOkxSpotStatusLabel(const QString& status) {
  const QString upper = status.toUpper();
  if (upper.contains(QLatin1String("PARTIALLY"))) return label("partially_filled_label");
  if (upper.contains(QLatin1String("FILLED"))) return label("fully_filled_label");
  if (upper.contains(QLatin1String("CANCEL"))) return label("canceled_label");
  if (upper.contains(QLatin1String("FAILED"))) return label("failed_status_label");
  if (upper.contains(QLatin1String("REJECT"))) return label("rejected_label");
  return label("new_label");
}

QString resolveOkxSpotOrderTypeLabel(const QString& type, const Value& legs, bool plan, double price,
                                     double stopLoss, double takeProfit) {
  const QString lower = type.toLower();
  const bool limit = lower.contains(QLatin1String("limit")) || price > 0;
  const bool hasTpSl = stopLoss > 0 || takeProfit > 0 || (legs.isList() && legs.size() > 0);
  const auto pick = [limit](const char* limitKey, const char* marketKey) { return label(limit ? limitKey : marketKey); };
  if ((hasTpSl && isPlanType(lower)) || containsAny(lower, {"conditional", "oco"}))
    return pick("limit_take_profit_stop_loss_label", "market_take_profit_stop_loss_label");
  if (containsAny(lower, {"trigger", "move_order_stop"}) || plan)
    return pick("conditional_limit_order_label", "conditional_market_order_label");
  if (lower.contains(QLatin1String("stop"))) return pick("stop_loss_limit_label", "stop_loss_market_label");
  if (lower.contains(QLatin1String("take_profit"))) return pick("take_profit_limit_label", "take_profit_market_label");
  return pick("limit_label", "market_label");
}

Value mapOkxSpotOrder(const Value& raw, bool algo, std::optional<int> historyTypeTab, bool preferCreateTime) {
  const QString algoType = text(raw, {"algoOrdType", "ordType", "orderType"}).trimmed().toLower();
  const QString type = text(raw, {"ordType", "algoOrdType", "orderType"}).trimmed().toUpper();
  const QString status = text(raw, {"state", "status"}).trimmed().toUpper();
  const double explicitTrigger = number(raw, {"triggerPx", "stopPx"});
  const double firstTrigger = explicitTrigger > 0 ? explicitTrigger : number(raw, {"slTriggerPx", "tpTriggerPx"});
  const double size = number(raw, {"sz", "qty"});
  const double filled = number(raw, {"accFillSz", "filledSz", "fillSz"});
  const double price = number(raw, {"px", "orderPx", "ordPx"});
  const double legPrice = number(raw, {"slOrdPx", "tpOrdPx", "ordPx"});
  const double working = price > 0 ? price : firstTrigger > 0 ? firstTrigger : legPrice;
  const double filledNotional = number(raw, {"fillNotionalUsd", "fillNotional", "accFillNotionalUsd", "accFillNotional"});
  double average = number(raw, {"avgPx", "avgPrice", "fillPx"});
  if (!(average > 0)) average = filledNotional > 0 && filled > 0 ? filledNotional / filled : 0.0;
  const QString side = text(raw, {"side"}).trimmed().toUpper();
  const QString symbolQuote = splitOkxSpotOrderSymbol(text(raw, {"instId", "symbol"}).trimmed().toUpper()).value_or(QString());
  const QString tradeQuote = text(raw, {"tradeQuoteCcy"}).trimmed().toUpper();
  const QString target = text(raw, {"tgtCcy", "targetCcy"}).trimmed().toLower();
  const double shownPrice = price > 0 ? price : legPrice;
  const bool quoteSized =
      target == u"quote_ccy" || isOkxSpotQuoteSizedOrder(symbolQuote, side, tradeQuote, shownPrice);
  const double orderNotional = number(raw, {"targetCcyAmt", "notionalUsd", "notional", "ordNotional"});
  const double input = quoteSized && orderNotional > 0 ? orderNotional : size;
  const double base = quoteSized ? (working > 0 ? input / working : 0.0) : size;
  const double quote = orderNotional > 0 ? orderNotional
                       : quoteSized      ? input
                       : size > 0 && working > 0 ? size * working
                                                 : 0.0;
  const bool plan = algo || firstTrigger > 0 || isPlanType(algoType);
  const auto [takeProfit, stopLoss] = spotTpSl(raw);
  const double trigger = firstTrigger > 0 ? firstTrigger : takeProfit > 0 ? takeProfit : stopLoss > 0 ? stopLoss : firstTrigger;
  const Value& legs = raw.get(QStringLiteral("attachAlgoOrds"));
  const Value& symbol = chain(raw, {"instId", "symbol"});

  Value row = Value::map();
  row.insert(QStringLiteral("symbol"), symbol);
  row.insert(QStringLiteral("rawSymbol"), symbol);
  row.insert(QStringLiteral("instId"), symbol);
  row.insert(QStringLiteral("side"), side);
  row.insert(QStringLiteral("type"), type);
  row.insert(QStringLiteral("typeLabel"), resolveOkxSpotOrderTypeLabel(algoType.isEmpty() ? type : algoType.toUpper(),
                                                                       legs, plan, shownPrice, stopLoss, takeProfit));
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("orderPrice"), shownPrice);
  row.insert(QStringLiteral("orderPx"), chain(raw, {"orderPx", "ordPx", "px"}));
  row.insert(QStringLiteral("ordPx"), chain(raw, {"ordPx", "orderPx", "px"}));
  row.insert(QStringLiteral("px"), chain(raw, {"px", "orderPx", "ordPx"}));
  for (const char* key : {"avgPrice", "avgPx", "entryPrice"}) row.insert(QString::fromLatin1(key), average);
  row.insert(QStringLiteral("qty"), size);
  row.insert(QStringLiteral("baseQty"), base);
  row.insert(QStringLiteral("inputQuantity"), input);
  row.insert(QStringLiteral("tgtCcy"), !target.isEmpty() ? target : quoteSized ? QStringLiteral("quote_ccy") : QString());
  row.insert(QStringLiteral("tradeQuoteCcy"), tradeQuote);
  row.insert(QStringLiteral("quantityUnit"), quoteSized ? QStringLiteral("quote") : QStringLiteral("base"));
  row.insert(QStringLiteral("executedQty"), filled);
  row.insert(QStringLiteral("filledQty"), filled);
  row.insert(QStringLiteral("quoteQty"), quote);
  row.insert(QStringLiteral("quoteExecutedQty"), filledNotional > 0 ? filledNotional
                                                 : filled > 0 && working > 0 ? filled * working
                                                                             : 0.0);
  row.insert(QStringLiteral("triggerPrice"), trigger);
  row.insert(QStringLiteral("stopPrice"), trigger);
  row.insert(QStringLiteral("explicitTriggerPrice"), explicitTrigger);
  row.insert(QStringLiteral("takeProfitPrice"), takeProfit);
  row.insert(QStringLiteral("stopLossPrice"), stopLoss);
  row.insert(QStringLiteral("attachAlgoOrds"), raw.value(QStringLiteral("attachAlgoOrds")));
  for (const char* key : {"ordId", "clOrdId", "algoClOrdId", "tpOrdPx", "tpTriggerPx", "tpOrdKind", "tpTriggerPxType",
                          "slTriggerPx", "slOrdPx", "slTriggerPxType", "amendPxOnTriggerType"})
    row.insert(QString::fromLatin1(key), raw.value(QString::fromLatin1(key)));
  row.insert(QStringLiteral("okxTickSz"), raw.value(QStringLiteral("tickSz")));
  row.insert(QStringLiteral("tickSz"), raw.value(QStringLiteral("tickSz")));
  row.insert(QStringLiteral("status"), status);
  row.insert(QStringLiteral("statusLabel"), resolveOkxSpotStatusLabel(status));
  row.insert(QStringLiteral("time"),
             toInt(preferCreateTime ? chain(raw, {"cTime", "uTime"}) : chain(raw, {"uTime", "cTime"})));
  row.insert(QStringLiteral("orderId"), idOf(raw, "ordId", "algoId"));
  row.insert(QStringLiteral("clientOrderId"), idOf(raw, "clOrdId", "algoClOrdId"));
  row.insert(QStringLiteral("algoId"), rawOrEmpty(raw, {"algoId"}));
  row.insert(QStringLiteral("planType"), algoType);
  row.insert(QStringLiteral("isPlan"), plan);
  row.insert(QStringLiteral("isAlgo"), plan);
  if (const QString group = resolveOkxSpotAlgoGroupKey(raw); !group.isEmpty()) {
    row.insert(QStringLiteral("groupKey"), group);
    row.insert(QStringLiteral("clientAlgoId"), rawOrEmpty(raw, {"algoClOrdId"}));
  }
  if (historyTypeTab && *historyTypeTab >= 0 && *historyTypeTab <= 2) {
    row.insert(QStringLiteral("okxHistoryTypeTab"), *historyTypeTab);
    if (*historyTypeTab == 1) row.insert(QStringLiteral("isTpSl"), true);
  }
  return row;
}

Value mapOkxSpotTrade(const Value& raw) {
  const QString type = text(raw, {"ordType", "orderType"}).trimmed().toUpper();
  Value row = fillHead(raw, type);
  if (!type.isEmpty())
    row.insert(QStringLiteral("typeLabel"),
               resolveOkxSpotOrderTypeLabel(type, raw.get(QStringLiteral("attachAlgoOrds")), false,
                                            number(raw, {"px", "orderPx", "ordPx"}), 0, 0));
  insertFillAmounts(row, raw, number(raw, {"fillPx", "px"}), number(raw, {"fillSz", "sz"}));
  row.insert(QStringLiteral("orderId"), raw.value(QStringLiteral("ordId")));
  row.insert(QStringLiteral("tradeId"), chain(raw, {"tradeId", "billId"}));
  return row;
}

}  // namespace kw::okx
