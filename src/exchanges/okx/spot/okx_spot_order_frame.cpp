#include "exchanges/okx/spot/okx_spot_order_frame.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/futures/okx_swap_rows.h"
#include "exchanges/okx/spot/okx_order_numbers.h"
#include "foundation/errors.h"

#include <utility>

namespace kw::okx {

namespace {

QString extraText(const OrderRequest& request, const char* key) {
  return value_readers::valueText(request.extra.get(QString::fromLatin1(key))).trimmed();
}
double extraNumber(const OrderRequest& request, const char* key) {
  return toDouble(request.extra.get(QString::fromLatin1(key)));
}
bool isStopKind(OrderTypeKind type) {
  return type == OrderTypeKind::marketStopLoss || type == OrderTypeKind::limitStopLoss;
}
bool isLimitKind(OrderTypeKind type) { return type == OrderTypeKind::limit || type == OrderTypeKind::limitStopLoss; }

enum class AlgoKind { oco, conditional, trigger };

AlgoKind algoKindOf(const OrderRequest& request) {
  const QString kind = extraText(request, "okxOrderKind").toUpper();
  if (kind == u"OCO") return AlgoKind::oco;
  if (kind == u"CONDITIONAL" || kind == u"TPSL") return AlgoKind::conditional;
  return AlgoKind::trigger;
}

QString triggerPriceTypeOf(const OrderRequest& request) {
  const QString type = extraText(request, "triggerPriceType").toLower();
  return type == u"mark" || type == u"index" ? type : QStringLiteral("last");
}

QString textOr(const OrderRequest& request, const char* key, double value) {
  const QString text = extraText(request, key);
  return text.isEmpty() ? plainNumberText(value) : text;
}

struct TpSl {
  double takeProfit = 0;
  double stopLoss = 0;
};

// An OCO or conditional order's two prices as OKX reads them; any other
// order's pair refused when the legs sit on the wrong sides.
TpSl pairForApi(const OrderRequest& request, TpSl pair, bool ocoOrConditional) {
  if (!(pair.takeProfit > 0 && pair.stopLoss > 0)) return pair;
  const bool buy = request.side == OrderSide::buy;
  const double high = std::max(pair.takeProfit, pair.stopLoss);
  const double low = std::min(pair.takeProfit, pair.stopLoss);
  if (ocoOrConditional) return buy ? TpSl{low, high} : TpSl{high, low};
  const bool fits = buy ? pair.takeProfit > pair.stopLoss : pair.takeProfit < pair.stopLoss;
  if (!fits) {
    const TranslationParams params{{QStringLiteral("takeProfit"), plainNumberText(pair.takeProfit)},
                                   {QStringLiteral("stopLoss"), plainNumberText(pair.stopLoss)}};
    throw Error(tr(buy ? QStringLiteral("okx_buy_tp_sl_pair_inconsistent")
                       : QStringLiteral("okx_sell_tp_sl_pair_inconsistent"),
                   params));
  }
  return pair;
}

ValueList attachedLegs(const OrderRequest& request, const QString& clientId, const QString& triggerType) {
  const TpSl pair = pairForApi(request, {spotTpSlExtra(request, true), spotTpSlExtra(request, false)}, false);
  if (!(pair.takeProfit > 0) && !(pair.stopLoss > 0)) return {};
  const double tick = extraNumber(request, "okxTickSz");
  Value leg = Value::map();
  if (pair.takeProfit > 0) {
    leg.insert(QStringLiteral("tpTriggerPx"), formatByStep(pair.takeProfit, tick));
    leg.insert(QStringLiteral("tpOrdPx"), QStringLiteral("-1"));
    leg.insert(QStringLiteral("tpOrdKind"), QStringLiteral("condition"));
    leg.insert(QStringLiteral("tpTriggerPxType"), triggerType);
  }
  if (pair.stopLoss > 0) {
    leg.insert(QStringLiteral("slTriggerPx"), formatByStep(pair.stopLoss, tick));
    leg.insert(QStringLiteral("slOrdPx"), QStringLiteral("-1"));
    leg.insert(QStringLiteral("slTriggerPxType"), triggerType);
  }
  if (const QString id = normalizeClientId(clientId + QStringLiteral("att")); !id.isEmpty())
    leg.insert(QStringLiteral("attachAlgoClOrdId"), id);
  return ValueList{leg};
}

}  // namespace

double spotTpSlExtra(const OrderRequest& request, bool takeProfit) {
  const Value* found = request.extra.find(takeProfit ? QStringLiteral("tp_trigger_price")
                                                     : QStringLiteral("sl_trigger_price"));
  if (!found || found->isNull()) found = request.extra.find(takeProfit ? QStringLiteral("tpTriggerPx")
                                                                      : QStringLiteral("slTriggerPx"));
  return found ? toDouble(*found) : 0;
}

double spotQuoteAmount(const OrderRequest& request) {
  const Value* found = request.extra.find(QStringLiteral("normalizedOriginalQuantity"));
  if (!found || found->isNull()) found = request.extra.find(QStringLiteral("inputQuantity"));
  return found ? toDouble(*found) : 0;
}

bool usesQuoteSize(const OrderRequest& request, bool hasTpSl) {
  return !isLimitKind(request.type) && request.side == OrderSide::buy && !hasTpSl &&
         toBool(request.extra.get(QStringLiteral("normalizedFromQuote"))) && spotQuoteAmount(request) > 0;
}

OrderRequest applySpotSymbolMeta(const OkxSpotSymbolMeta& meta, const OrderRequest& request) {
  const double lot = meta.lotSize > 0 ? meta.lotSize : 0;
  double quantity = request.quantity;
  if (lot > 0) quantity = floorToStep(quantity, lot);
  if (meta.minSize > 0 && quantity < meta.minSize) quantity = 0;
  const double tick = meta.tickSize > 0 ? meta.tickSize : 0;
  const auto fit = [tick](std::optional<double> value) -> std::optional<double> {
    if (!value || !(*value > 0) || !(tick > 0)) return value;
    return floorToStep(*value, tick);
  };
  const std::optional<double> price = fit(request.price);
  const std::optional<double> trigger = fit(request.triggerPrice);
  Value extra = request.extra.isMap() ? request.extra.shallowCopy() : Value::map();
  extra.insert(QStringLiteral("okxFormattedSz"), formatByStep(quantity, lot));
  if (price && *price > 0 && tick > 0) extra.insert(QStringLiteral("okxFormattedPx"), formatByStep(*price, tick));
  if (trigger && *trigger > 0 && tick > 0)
    extra.insert(QStringLiteral("okxFormattedTriggerPx"), formatByStep(*trigger, tick));
  if (tick > 0) extra.insert(QStringLiteral("okxTickSz"), tick);
  if (!meta.instIdCode.isEmpty()) extra.insert(QStringLiteral("okxInstIdCode"), meta.instIdCode);
  OrderRequestChanges changes;
  changes.quantity = quantity;
  if (price) changes.price = *price;
  if (trigger) changes.triggerPrice = *trigger;
  changes.extra = std::move(extra);
  return request.copyWith(changes);
}

QString spotClientId(const OrderRequest& request, const QString& requestId) {
  QString id;
  if (isStopKind(request.type)) id = normalizeClientId(extraText(request, "clientAlgoId"));
  if (id.isEmpty()) id = normalizeClientId(request.clientOrderId.value_or(QString()).trimmed());
  return id.isEmpty() ? normalizeClientId(requestId) : id;
}

Value buildSpotOrderArgument(const OrderRequest& request, const QString& requestId) {
  const bool stop = isStopKind(request.type);
  const double price = request.price.value_or(0);
  if (isLimitKind(request.type) && !(price > 0)) throw Error(tr(QStringLiteral("limit_order_missing_valid_price")));
  const QString triggerType = triggerPriceTypeOf(request);
  const QString clientId = spotClientId(request, requestId);
  const double tp = spotTpSlExtra(request, true);
  const double sl = spotTpSlExtra(request, false);
  const bool quoteSized = usesQuoteSize(request, !stop && (tp > 0 || sl > 0));
  const AlgoKind kind = algoKindOf(request);

  Value arg = Value::object({{QStringLiteral("instId"), request.symbol}});
  const QString tdMode = extraText(request, "tdMode");
  arg.insert(QStringLiteral("tdMode"), tdMode.isEmpty() ? QStringLiteral("cash") : tdMode);
  arg.insert(QStringLiteral("side"), request.side == OrderSide::buy ? QStringLiteral("buy") : QStringLiteral("sell"));
  QString ordType = request.type == OrderTypeKind::limit ? QStringLiteral("limit") : QStringLiteral("market");
  if (stop) {
    ordType = kind == AlgoKind::oco           ? QStringLiteral("oco")
              : kind == AlgoKind::conditional ? QStringLiteral("conditional")
                                              : QStringLiteral("trigger");
  }
  arg.insert(QStringLiteral("ordType"), ordType);
  arg.insert(QStringLiteral("sz"), quoteSized ? plainNumberText(spotQuoteAmount(request))
                                              : textOr(request, "okxFormattedSz", request.quantity));
  if (const QString code = extraText(request, "okxInstIdCode"); !code.isEmpty())
    arg.insert(QStringLiteral("instIdCode"), code);
  if (const QString ccy = extraText(request, "ccy"); !ccy.isEmpty()) arg.insert(QStringLiteral("ccy"), ccy);
  if (isLimitKind(request.type)) arg.insert(QStringLiteral("px"), textOr(request, "okxFormattedPx", price));
  if (!isLimitKind(request.type) && request.side == OrderSide::buy)
    arg.insert(QStringLiteral("tgtCcy"), quoteSized ? QStringLiteral("quote_ccy") : QStringLiteral("base_ccy"));

  if (!stop) {
    const ValueList legs = attachedLegs(request, clientId, triggerType);
    if (!legs.empty()) arg.insert(QStringLiteral("attachAlgoOrds"), Value(legs));
    // Only a limit order takes the priced types: a market order stays one.
    const QString tif = request.timeInForce.value_or(QString()).trimmed().toLower();
    if (request.type == OrderTypeKind::limit && (tif == u"ioc" || tif == u"fok"))
      arg.insert(QStringLiteral("ordType"), tif);
    arg.insert(QStringLiteral("clOrdId"), clientId);
    return arg;
  }

  const double trigger = request.triggerPrice.value_or(0);
  if (!(trigger > 0)) throw Error(tr(QStringLiteral("tp_sl_order_missing_valid_trigger_price")));
  const QString legOrdPx = request.type == OrderTypeKind::limitStopLoss ? textOr(request, "okxFormattedPx", price)
                                                                        : QStringLiteral("-1");
  const QString triggerText = textOr(request, "okxFormattedTriggerPx", trigger);
  const auto legFields = [&](const char* prefix, const QString& triggerPx) {
    const QString p = QString::fromLatin1(prefix);
    arg.insert(p + QStringLiteral("TriggerPx"), triggerPx);
    arg.insert(p + QStringLiteral("OrdPx"), legOrdPx);
    arg.insert(p + QStringLiteral("TriggerPxType"), triggerType);
  };
  if (kind == AlgoKind::oco) {
    const TpSl pair = pairForApi(request, {tp, sl}, true);
    if (!(pair.takeProfit > 0 && pair.stopLoss > 0)) throw Error(tr(QStringLiteral("okx_spot_oco_missing_legs")));
    const double tick = extraNumber(request, "okxTickSz");
    legFields("tp", formatByStep(pair.takeProfit, tick));
    legFields("sl", formatByStep(pair.stopLoss, tick));
  } else if (kind == AlgoKind::conditional) {
    legFields(extraText(request, "algoOrderType").toUpper().contains(QLatin1String("TAKE_PROFIT")) ? "tp" : "sl",
              triggerText);
  } else {
    arg.insert(QStringLiteral("triggerPx"), triggerText);
    arg.insert(QStringLiteral("orderPx"), legOrdPx);
    arg.insert(QStringLiteral("triggerPxType"), triggerType);
    const ValueList legs = attachedLegs(request, clientId, triggerType);
    if (!legs.empty()) arg.insert(QStringLiteral("attachAlgoOrds"), Value(legs));
  }
  arg.insert(QStringLiteral("algoClOrdId"), clientId);
  return arg;
}

Value spotAlgoRestBody(const Value& argument) {
  Value body = Value::map();
  for (const auto& [key, value] : argument.asMap()) {
    if (key == u"instIdCode" || value.isNull()) continue;
    if (value.isString() && value.toString().trimmed().isEmpty()) continue;
    body.insert(key, value);
  }
  return body;
}

namespace {

// Letters and digits of a group id, at most its last 32; a leading
// "group:" cut.
QString optimisticGroupKey(QString text) {
  text = text.trimmed();
  if (text.startsWith(QLatin1String("group:"))) text = text.mid(6).trimmed();
  return normalizeClientId(text);
}

}  // namespace

Value buildSpotOptimisticOpenOrder(const QString& accountKey, const OrderRequest& request, const Value& answer,
                                   qint64 nowMs) {
  const Value& data = answer.get(QStringLiteral("data"));
  const Value first = data.isList() && data.size() > 0 && data.at(0).isMap() ? data.at(0) : Value::map();
  const auto firstText = [&first](const char* key) {
    return value_readers::valueText(first.get(QString::fromLatin1(key))).trimmed();
  };
  const QString ordId = firstText("ordId");
  QString clOrdId = firstText("clOrdId");
  if (clOrdId.isEmpty()) clOrdId = request.clientOrderId.value_or(QString()).trimmed();
  const QString algoId = firstText("algoId");
  QString algoClOrdId = firstText("algoClOrdId");
  if (algoClOrdId.isEmpty()) algoClOrdId = extraText(request, "clientAlgoId");
  if (algoClOrdId.isEmpty()) algoClOrdId = extraText(request, "algoClOrdId");
  if (ordId.isEmpty() && clOrdId.isEmpty() && algoId.isEmpty() && algoClOrdId.isEmpty()) return Value::map();

  const bool stop = isStopKind(request.type);
  const double price = request.price.value_or(0);
  const double trigger = request.triggerPrice.value_or(0);
  const double tp = spotTpSlExtra(request, true);
  const double sl = spotTpSlExtra(request, false);
  const bool priced = isLimitKind(request.type) || price > 0;
  const double reference = price > 0                                    ? price
                           : trigger > 0                                ? trigger
                           : request.referencePrice.value_or(0) > 0 ? *request.referencePrice
                                                                        : 0;
  const bool quoteRow = request.side == OrderSide::buy && !isLimitKind(request.type) &&
                        (extraText(request, "tgtCcy").toLower() == u"quote_ccy" ||
                         request.quantityUnit == OrderQuantityUnit::quote);
  double quoteQty = 0;
  if (quoteRow) {
    quoteQty = spotQuoteAmount(request) > 0 ? spotQuoteAmount(request) : request.quantity;
  } else if (request.quantity > 0 && reference > 0) {
    quoteQty = request.quantity * reference;
  }
  QString type = request.type == OrderTypeKind::limit ? QStringLiteral("LIMIT") : QStringLiteral("MARKET");
  if (stop) {
    type = extraText(request, "okxOrderKind").toUpper();
    if (type.isEmpty()) type = QStringLiteral("TRIGGER");
  }
  const char* labelKey = !stop ? (request.type == OrderTypeKind::limit ? "limit_label" : "market_label")
                         : (tp > 0 || sl > 0)
                             ? (priced ? "limit_take_profit_stop_loss_label" : "market_take_profit_stop_loss_label")
                             : (priced ? "conditional_limit_order_label" : "conditional_market_order_label");
  const Value shownPrice = !stop || priced ? Value(price) : Value(0);
  const auto legOrdPx = [&](double leg) { return leg > 0 ? (priced ? Value(price) : Value(-1)) : Value(0); };
  const QString triggerType = extraText(request, "triggerPriceType");

  Value row = Value::map();
  const auto put = [&row](std::initializer_list<const char*> keys, const Value& value) {
    for (const char* key : keys) row.insert(QString::fromLatin1(key), value);
  };
  put({"accountKey"}, accountKey);
  put({"platform"}, QStringLiteral("OKX"));
  put({"symbol", "rawSymbol", "instId"}, request.symbol);
  put({"side"}, request.side == OrderSide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL"));
  put({"type"}, type);
  put({"typeLabel"}, tr(QString::fromLatin1(labelKey)));
  put({"price", "orderPrice", "orderPx", "ordPx", "px"}, shownPrice);
  put({"avgPrice", "avgPx", "entryPrice"}, 0);
  put({"qty"}, request.quantity);
  put({"executedQty", "filledQty"}, 0);
  put({"quoteQty"}, quoteQty);
  put({"quoteExecutedQty"}, 0);
  put({"triggerPrice", "stopPrice", "explicitTriggerPrice"}, trigger);
  put({"takeProfitPrice", "tp", "tpTriggerPx"}, tp);
  put({"stopLossPrice", "sl"}, sl);
  put({"tpOrdPx"}, legOrdPx(tp));
  put({"tpOrdKind"}, tp > 0 ? QStringLiteral("condition") : QString());
  put({"tpTriggerPxType"}, triggerType.isEmpty() ? QStringLiteral("last") : triggerType);
  put({"slTriggerPx"}, sl);
  put({"slOrdPx"}, legOrdPx(sl));
  put({"slTriggerPxType"}, triggerType.isEmpty() ? QStringLiteral("last") : triggerType);
  put({"status"}, QStringLiteral("LIVE"));
  put({"statusLabel"}, stop ? tr(QStringLiteral("waiting_trigger_label")) : tr(QStringLiteral("new_label")));
  put({"time", "updateTime"}, nowMs);
  put({"ordId"}, ordId);
  put({"clOrdId"}, clOrdId);
  put({"algoClOrdId"}, algoClOrdId);
  put({"orderId"}, ordId.isEmpty() ? algoId : ordId);
  put({"clientOrderId"}, clOrdId.isEmpty() ? algoClOrdId : clOrdId);
  put({"algoId"}, algoId);
  put({"clientAlgoId"}, algoClOrdId);
  put({"planType"}, stop ? type.toLower() : QString());
  put({"isPlan", "isAlgo"}, stop);
  if (const QString group = optimisticGroupKey(algoClOrdId.isEmpty() ? clOrdId : algoClOrdId); !group.isEmpty())
    put({"groupKey"}, group);
  put({"__localOptimisticSubmit"}, true);
  put({"__localOptimisticSubmitAt"}, nowMs);
  return row;
}

}  // namespace kw::okx
