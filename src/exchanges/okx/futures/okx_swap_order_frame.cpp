#include "exchanges/okx/futures/okx_swap_order_frame.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/errors.h"
#include "services/settings/config_service.h"


#include <cmath>
#include <initializer_list>

namespace kw::okx {

namespace {

using value_readers::toDouble;
using value_readers::valueText;

// The first key whose value is present and not null.
Value firstPresent(const Value& map, std::initializer_list<const char*> keys) {
  if (!map.isMap()) return {};
  for (const char* key : keys) {
    const Value value = map.value(QLatin1String(key));
    if (!value.isNull()) return value;
  }
  return {};
}

// From the extra map, then the row, by the field's key list.
struct Source {
  const Value* map;
  const char* key;
};
Value firstOf(std::initializer_list<Source> sources) {
  for (const Source& source : sources) {
    if (!source.map->isMap()) continue;
    const Value value = source.map->value(QLatin1String(source.key));
    if (!value.isNull()) return value;
  }
  return {};
}

double numberOr0(const Value& value) {
  if (value.isNull()) return 0;
  return toDouble(value).value_or(0);
}

QString textOf(const Value& value) { return value.isNull() ? QString() : valueText(value); }

QString extraText(const OrderRequest& request, const char* key) {
  return textOf(request.extra.value(QLatin1String(key))).trimmed();
}

bool isTakeProfitAlgo(const OrderRequest& request) {
  return extraText(request, "algoOrderType").toUpper().contains(u"TAKE_PROFIT");
}

QString triggerPriceType(const OrderRequest& request) {
  const QString type = extraText(request, "triggerPriceType").toLower();
  return type == u"mark" || type == u"index" ? type : QStringLiteral("last");
}

// An attached leg's price: "tp_trigger_price" (else "tpTriggerPx"), as a
// number or numeric text; 0 when none.
double legPrice(const OrderRequest& request, bool takeProfit) {
  const Value value = firstPresent(request.extra, takeProfit ? std::initializer_list<const char*>{"tp_trigger_price", "tpTriggerPx"}
                                                             : std::initializer_list<const char*>{"sl_trigger_price", "slTriggerPx"});
  return numberOr0(value);
}

QString legText(const OrderRequest& request, double price) {
  const double tick = numberOr0(request.extra.value(QStringLiteral("okxTickSz")));
  return formatByStep(price, tick);
}

// The attached take-profit/stop-loss legs; an empty list when neither is
// above 0. A negative price, or a pair on the wrong sides, is refused.
ValueList attachAlgoOrds(const OrderRequest& request, const QString& requestId) {
  const double tp = legPrice(request, true);
  const double sl = legPrice(request, false);
  if (tp < 0) throw Error(tr(QStringLiteral("invalid_take_profit_price")));
  if (sl < 0) throw Error(tr(QStringLiteral("invalid_stop_loss_price")));
  if (tp > 0 && sl > 0 && (request.side == OrderSide::buy ? tp <= sl : tp >= sl))
    throw Error(tr(QStringLiteral("okx_tpsl_pair_inconsistent")));
  if (!(tp > 0) && !(sl > 0)) return {};
  ValueMap leg;
  const QString type = triggerPriceType(request);
  if (tp > 0) {
    if (request.type == OrderTypeKind::limit) {
      leg.insert_or_assign(QStringLiteral("tpOrdPx"), legText(request, tp));
      leg.insert_or_assign(QStringLiteral("tpOrdKind"), QStringLiteral("limit"));
    } else {
      leg.insert_or_assign(QStringLiteral("tpTriggerPx"), legText(request, tp));
      leg.insert_or_assign(QStringLiteral("tpOrdPx"), QStringLiteral("-1"));
      leg.insert_or_assign(QStringLiteral("tpTriggerPxType"), type);
    }
  }
  if (sl > 0) {
    leg.insert_or_assign(QStringLiteral("slTriggerPx"), legText(request, sl));
    leg.insert_or_assign(QStringLiteral("slOrdPx"), QStringLiteral("-1"));
    leg.insert_or_assign(QStringLiteral("slTriggerPxType"), type);
  }
  const QString base = request.clientOrderId && !request.clientOrderId->trimmed().isEmpty()
                           ? *request.clientOrderId
                           : requestId;
  // The suffix stays within OKX's 32 characters.
  const QString attachId = normalizeClientId(base + QStringLiteral("att"));
  if (!attachId.isEmpty()) leg.insert_or_assign(QStringLiteral("attachAlgoClOrdId"), attachId);
  return ValueList{Value(std::move(leg))};
}

}  // namespace

SwapSymbolMeta swapSymbolMetaFromRow(const Value& row) {
  const Value extra = ConfigService::parseSymbolExtra(row.value(QStringLiteral("extra")));
  const Value lot = firstPresent(extra, {"LOT_SIZE", "lot_size", "lotSize"});
  const Value price = firstPresent(extra, {"PRICE_FILTER", "price_filter", "priceFilter"});
  SwapSymbolMeta meta;
  meta.tickSz = numberOr0(firstOf({{&extra, "tickSz"},
                                   {&extra, "tickSize"},
                                   {&row, "tickSz"},
                                   {&row, "tickSize"},
                                   {&price, "tickSize"},
                                   {&price, "tick_size"}}));
  if (meta.tickSz <= 0) {
    if (const std::optional<qint64> places = value_readers::toInt(row.value(QStringLiteral("price_place")));
        places && *places >= 0)
      meta.tickSz = 1.0 / std::pow(10.0, double(*places));
  }
  meta.instIdCode = textOf(firstOf({{&extra, "instIdCode"},
                                    {&extra, "instId_code"},
                                    {&extra, "instIdcode"},
                                    {&row, "inst_id_code"},
                                    {&row, "instIdCode"},
                                    {&row, "instIdcode"}}))
                        .trimmed();
  meta.lotSz = numberOr0(firstOf({{&extra, "lotSz"},
                                  {&extra, "qtyStep"},
                                  {&row, "lotSz"},
                                  {&row, "qtyStep"},
                                  {&lot, "stepSize"},
                                  {&lot, "sizeMultiplier"},
                                  {&extra, "sizeMultiplier"},
                                  {&row, "sizeMultiplier"}}));
  meta.minSz = numberOr0(firstOf(
      {{&extra, "minSz"}, {&extra, "minTradeNum"}, {&row, "minSz"}, {&row, "minTradeNum"}, {&row, "min_trade"}}));
  meta.ctVal =
      numberOr0(firstOf({{&extra, "ctVal"}, {&row, "ctVal"}, {&row, "contractVal"}, {&row, "contractValue"}}));
  meta.ctValCcy = textOf(firstOf({{&extra, "ctValCcy"}, {&row, "ctValCcy"}}));
  meta.settleCcy = textOf(firstOf({{&extra, "settleCcy"}, {&row, "settleCcy"}, {&row, "quote_asset"}}));
  return meta;
}

std::optional<Value> symbolMetaRowFromExtra(const Value& extra) {
  if (!extra.isMap()) return std::nullopt;
  const Value row = extra.value(QStringLiteral("symbolMeta"));
  if (!row.isMap()) return std::nullopt;
  return row;
}

QString catalogModeOf(const QString& instId) {
  const QString id = instId.toUpper();
  if (id.contains(u"-USDT")) return QStringLiteral("USDT");
  if (id.contains(u"-USDC")) return QStringLiteral("USDC");
  if (id.contains(u"-USD")) return QStringLiteral("COIN");
  return {};
}

QString resolveInstId(const QString& symbol, OrderMarketType marketType) {
  const QString id = normalizeSpotInstId(symbol);
  // A symbol without a known quote stays as it is.
  if (marketType != OrderMarketType::futures || !id.contains(u'-')) return id;
  if (!id.contains(u"SWAP") && !id.contains(u"PERP")) return id + QStringLiteral("-SWAP");
  return id;
}

bool isStopKind(OrderTypeKind type) {
  return type == OrderTypeKind::marketStopLoss || type == OrderTypeKind::limitStopLoss;
}

bool useConditionalTpSl(const OrderRequest& request) {
  if (!isStopKind(request.type)) return false;
  const QString kind = extraText(request, "okxOrderKind").toUpper();
  if (kind == u"TPSL" || kind == u"CONDITIONAL") return true;
  if (kind == u"TRIGGER" || kind == u"PLAN") return false;
  return request.reduceOnly.value_or(false);
}

QString frameClientId(const OrderRequest& request, const QString& requestId) {
  if (isStopKind(request.type)) {
    const QString given = normalizeClientId(extraText(request, "clientAlgoId"));
    if (!given.isEmpty()) return given;
  }
  const QString caller = normalizeClientId(request.clientOrderId.value_or(QString()).trimmed());
  if (!caller.isEmpty()) return caller;
  return normalizeClientId(QStringLiteral("jv") + requestId);
}

OrderRequest applySymbolMeta(const SwapSymbolMeta& meta, const OrderRequest& request) {
  const bool futures = request.marketType == OrderMarketType::futures;
  double q = request.quantity;
  const bool inContracts = value_readers::toBool(request.extra.value(QStringLiteral("okxQuantityInContract")));
  if (futures && meta.ctVal > 0 && !inContracts) {
    const std::optional<SymbolParts> parts = splitInstId(request.symbol);
    const QString quote = parts ? parts->quote : QString();
    const QString ccy = meta.ctValCcy.toUpper();
    const double reference = request.price.value_or(request.referencePrice.value_or(request.triggerPrice.value_or(0)));
    if (!ccy.isEmpty() && ccy == quote && reference > 0)
      q = q * reference / meta.ctVal;
    else
      q = q / meta.ctVal;
  }
  const double lot = meta.lotSz > 0 ? meta.lotSz : (futures ? 1 : 0);
  if (lot > 0) q = floorToStep(q, lot);
  const double minimum = meta.minSz > 0 ? meta.minSz : (futures ? 1 : 0);
  if (minimum > 0 && q < minimum) q = 0;

  ValueMap extra = request.extra.isMap() ? request.extra.asMap() : ValueMap{};
  std::optional<double> price = request.price;
  std::optional<double> trigger = request.triggerPrice;
  if (meta.tickSz > 0) {
    if (price && *price > 0) {
      price = floorToStep(*price, meta.tickSz);
      extra.insert_or_assign(QStringLiteral("okxFormattedPx"), formatByStep(*price, meta.tickSz));
    }
    if (trigger && *trigger > 0) {
      trigger = floorToStep(*trigger, meta.tickSz);
      extra.insert_or_assign(QStringLiteral("okxFormattedTriggerPx"), formatByStep(*trigger, meta.tickSz));
    }
    extra.insert_or_assign(QStringLiteral("okxTickSz"), meta.tickSz);
  }
  extra.insert_or_assign(QStringLiteral("okxFormattedSz"), formatByStep(q, lot));
  if (!meta.instIdCode.isEmpty()) extra.insert_or_assign(QStringLiteral("okxInstIdCode"), meta.instIdCode);

  OrderRequest out = request.copyWith({.quantity = q, .extra = Value(std::move(extra))});
  out.price = price;
  out.triggerPrice = trigger;
  return out;
}

Value buildSwapOrderFrame(const OrderRequest& request, const QString& requestId) {
  const bool stop = isStopKind(request.type);
  const bool conditional = useConditionalTpSl(request);
  const bool limitPriced = request.type == OrderTypeKind::limit || request.type == OrderTypeKind::limitStopLoss;
  ValueMap args;
  args.insert_or_assign(QStringLiteral("instId"), request.symbol);
  const QString tdMode = extraText(request, "tdMode");
  args.insert_or_assign(QStringLiteral("tdMode"), request.marketType == OrderMarketType::spot ? QStringLiteral("cash")
                                                   : tdMode.isEmpty()                         ? QStringLiteral("cross")
                                                                                              : tdMode);
  args.insert_or_assign(QStringLiteral("side"), request.side == OrderSide::buy ? QStringLiteral("buy")
                                                                                : QStringLiteral("sell"));
  QString ordType = stop ? (conditional ? QStringLiteral("conditional") : QStringLiteral("trigger"))
                         : request.type == OrderTypeKind::limit ? QStringLiteral("limit")
                                                                : QStringLiteral("market");
  // Only a priced order takes its time in force as its type: a market
  // order stays a market order.
  if (request.type == OrderTypeKind::limit) {
    const QString tif = request.timeInForce.value_or(QString()).trimmed().toLower();
    if (tif == u"ioc" || tif == u"fok") ordType = tif;
  }
  args.insert_or_assign(QStringLiteral("ordType"), ordType);
  const QString sz = extraText(request, "okxFormattedSz");
  args.insert_or_assign(QStringLiteral("sz"), sz.isEmpty() ? plainNumberText(request.quantity) : sz);
  const QString instIdCode = extraText(request, "okxInstIdCode");
  if (!instIdCode.isEmpty()) args.insert_or_assign(QStringLiteral("instIdCode"), instIdCode);
  const QString ccy = extraText(request, "ccy");
  if (request.marketType == OrderMarketType::spot && !ccy.isEmpty()) args.insert_or_assign(QStringLiteral("ccy"), ccy);

  const QString formattedPx = extraText(request, "okxFormattedPx");
  if (limitPriced) {
    if (!(request.price.value_or(0) > 0))
      throw Error(QStringLiteral("Exception: ") + tr(QStringLiteral("limit_order_missing_valid_price")));
    args.insert_or_assign(QStringLiteral("px"), formattedPx.isEmpty() ? plainNumberText(*request.price) : formattedPx);
  }
  if (!stop) {
    ValueList legs = attachAlgoOrds(request, requestId);
    if (!legs.empty()) args.insert_or_assign(QStringLiteral("attachAlgoOrds"), std::move(legs));
  } else {
    if (!(request.triggerPrice.value_or(0) > 0))
      throw Error(QStringLiteral("Exception: ") + tr(QStringLiteral("tp_sl_order_missing_valid_trigger_price")));
    const QString formattedTrigger = extraText(request, "okxFormattedTriggerPx");
    const QString triggerText = formattedTrigger.isEmpty() ? plainNumberText(*request.triggerPrice) : formattedTrigger;
    const QString orderPx = request.type == OrderTypeKind::marketStopLoss ? QStringLiteral("-1")
                            : !formattedPx.isEmpty()                      ? formattedPx
                                                                          : plainNumberText(request.price.value_or(0));
    const QString type = triggerPriceType(request);
    const QString prefix = !conditional ? QString() : isTakeProfitAlgo(request) ? QStringLiteral("tp")
                                                                                : QStringLiteral("sl");
    if (conditional) {
      args.insert_or_assign(prefix + QStringLiteral("TriggerPx"), triggerText);
      args.insert_or_assign(prefix + QStringLiteral("OrdPx"), orderPx);
      args.insert_or_assign(prefix + QStringLiteral("TriggerPxType"), type);
    } else {
      args.insert_or_assign(QStringLiteral("triggerPx"), triggerText);
      args.insert_or_assign(QStringLiteral("orderPx"), orderPx);
      args.insert_or_assign(QStringLiteral("triggerPxType"), type);
      ValueList legs = attachAlgoOrds(request, requestId);
      if (!legs.empty()) args.insert_or_assign(QStringLiteral("attachAlgoOrds"), std::move(legs));
    }
  }
  if (request.reduceOnly) args.insert_or_assign(QStringLiteral("reduceOnly"), *request.reduceOnly);
  const QString positionSide = extraText(request, "positionSide").toUpper();
  if (positionSide == u"LONG" || positionSide == u"SHORT")
    args.insert_or_assign(QStringLiteral("posSide"), positionSide.toLower());
  args.insert_or_assign(stop ? QStringLiteral("algoClOrdId") : QStringLiteral("clOrdId"),
                        frameClientId(request, requestId));
  return Value::object({{QStringLiteral("id"), requestId},
                        {QStringLiteral("op"), stop ? QStringLiteral("order-algo") : QStringLiteral("order")},
                        {QStringLiteral("args"), ValueList{Value(std::move(args))}}});
}

Value frameArgs(const Value& frame) {
  const Value args = frame.value(QStringLiteral("args"));
  if (!args.isList() || args.asList().empty()) return {};
  const Value first = args.asList().front();
  return first.isMap() ? first : Value();
}

bool hasAttachAlgoOrds(const Value& frame) {
  const Value legs = frameArgs(frame).value(QStringLiteral("attachAlgoOrds"));
  return legs.isList() && !legs.asList().empty();
}

}  // namespace kw::okx
