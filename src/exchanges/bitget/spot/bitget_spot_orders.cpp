#include "exchanges/bitget/spot/bitget_spot_orders.h"

#include "common/i18n/translation.h"
#include "common/models/order_rows.h"
#include "common/utils/value_readers.h"
#include "exchanges/bitget/spot/bitget_order_numbers.h"
#include "foundation/errors.h"
#include "services/settings/config_service.h"

#include <QRegularExpression>

#include <cmath>

namespace kw::bitget {

namespace {

using value_readers::valueText;

// The first of the keys present with a value in any of the maps, in order.
template <class Read>
auto firstRead(std::initializer_list<std::pair<const Value*, const char*>> sources, Read read)
    -> decltype(read(Value())) {
  for (const auto& [map, key] : sources) {
    const Value* found = map->find(QLatin1String(key));
    if (!found || found->isNull()) continue;
    if (auto value = read(*found)) return value;
  }
  return std::nullopt;
}

std::optional<int> readScale(const Value& v) {
  const std::optional<qint64> n = readInt(v);
  if (!n) return std::nullopt;
  return int(*n);
}

double tenPower(int n) {
  double p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

std::optional<double> positive(const Value& v) {
  const std::optional<double> d = readDouble(v);
  if (d && *d > 0) return d;
  return std::nullopt;
}

QString sideText(const OrderRequest& r) { return r.side == OrderSide::buy ? QStringLiteral("buy") : QStringLiteral("sell"); }

bool isLimitType(OrderTypeKind t) { return t == OrderTypeKind::limit || t == OrderTypeKind::limitStopLoss; }

QString forceText(const OrderRequest& r) {
  const QString tif = r.timeInForce.value_or(QStringLiteral("GTC")).trimmed().toLower();
  if (tif == u"fok" || tif == u"ioc" || tif == u"post_only") return tif;
  return QStringLiteral("gtc");
}

QString triggerTypeText(const OrderRequest& r) {
  return valueText(r.extra.value(QStringLiteral("triggerPriceType"))).trimmed() == u"mark" ? QStringLiteral("mark_price")
                                                                                           : QStringLiteral("fill_price");
}

// The size to send: the quote amount of a converted market buy, else the
// quantity.
double sizeToSend(const OrderRequest& r) {
  if (!usesQuoteSize(r)) return r.quantity;
  Value original = r.extra.value(QStringLiteral("normalizedOriginalQuantity"));
  if (!positive(original)) original = r.extra.value(QStringLiteral("inputQuantity"));
  return positive(original).value_or(0);
}

double quantizedSize(const OrderRequest& r, const std::optional<SpotSymbolMeta>& meta,
                     std::optional<int> forceScale) {
  const double size = quantizeSpotSize(meta, usesQuoteSize(r), sizeToSend(r), forceScale);
  if (!(size > 0)) throw SpotBuildRefusal(tr(QStringLiteral("bitget_spot_size_invalid")));
  return size;
}

void put(Value& body, const char* key, const QString& text) { body.insert(QLatin1String(key), text); }

}  // namespace

SpotSymbolMeta spotMetaOfRow(const Value& row) {
  const Value e = ConfigService::parseSymbolExtra(row.value(QStringLiteral("extra")));
  const Value l = toTextKeyedMap(e.value(QStringLiteral("LOT_SIZE")));
  const Value m = toTextKeyedMap(e.value(QStringLiteral("MARKET_LOT_SIZE")));
  Value p;
  for (const char* key : {"PRICE_FILTER", "priceFilter", "price_filter"}) {
    if (e.contains(QLatin1String(key)) && !e.value(QLatin1String(key)).isNull()) {
      p = toTextKeyedMap(e.value(QLatin1String(key)));
      break;
    }
  }
  if (!p.isMap()) p = Value::map();
  SpotSymbolMeta meta;
  meta.sizeStep = firstRead({{&e, "sizeMultiplier"}, {&e, "qtyStep"}, {&e, "sizeStep"}, {&e, "stepSize"},
                             {&l, "stepSize"}, {&m, "stepSize"}},
                            readDouble);
  meta.sizeScale = firstRead({{&e, "volumePlace"}, {&e, "sizePlace"}, {&e, "quantityPrecision"}, {&e, "qtyPrecision"},
                              {&e, "basePrecision"}},
                             readScale);
  if (!meta.sizeScale) meta.sizeScale = decimalsFromStep(meta.sizeStep.value_or(0));
  meta.priceStep = firstRead({{&e, "priceStep"}, {&e, "tickSize"}, {&p, "tickSize"}, {&p, "priceStep"}}, readDouble);
  const std::optional<int> priceScale = firstRead(
      {{&row, "price_place"}, {&e, "pricePlace"}, {&e, "price_place"}, {&e, "pricePrecision"}, {&e, "priceScale"}},
      readScale);
  if (!(meta.priceStep.value_or(0) > 0) && priceScale && *priceScale >= 0) meta.priceStep = 1 / tenPower(*priceScale);
  meta.priceScale = priceScale ? priceScale : decimalsFromStep(meta.priceStep.value_or(0));
  meta.quoteScale = firstRead({{&e, "quotePrecision"}, {&e, "quoteScale"}, {&e, "quotePlace"}, {&e, "amountPrecision"},
                               {&row, "price_place"}},
                              readScale);
  meta.minSize = firstRead({{&e, "minQty"}, {&l, "minQty"}, {&m, "minQty"}, {&e, "minTradeNum"}, {&e, "minTradeQty"}},
                           readDouble);
  return meta;
}

SpotSymbolMeta withPriceScaleHint(const std::optional<SpotSymbolMeta>& meta, std::optional<int> hint) {
  SpotSymbolMeta out = meta.value_or(SpotSymbolMeta{});
  if (!hint || *hint < 0) return out;
  const int scale = out.priceScale ? std::max(*hint, *out.priceScale) : *hint;
  out.priceScale = scale;
  if (!(out.priceStep.value_or(0) > 0)) out.priceStep = 1 / tenPower(scale);
  return out;
}

double quantizeSpotPrice(const std::optional<SpotSymbolMeta>& meta, double price) {
  if (!(price > 0) || !meta) return price;
  if (meta->priceStep.value_or(0) > 0) price = std::floor(price / *meta->priceStep) * *meta->priceStep;
  if (meta->priceScale && *meta->priceScale >= 0) price = truncateDecimals(*meta->priceScale, price);
  return price;
}

double quantizeSpotSize(const std::optional<SpotSymbolMeta>& meta, bool quoteSized, double size,
                        std::optional<int> forceScale) {
  if (!(size > 0)) return size;
  if (forceScale && *forceScale < 0) forceScale.reset();
  if (quoteSized) {
    int n = 8;
    if (forceScale) n = *forceScale;
    else if (meta && meta->quoteScale) n = *meta->quoteScale;
    else if (meta && meta->priceScale) n = *meta->priceScale;
    return truncateDecimals(n < 0 ? 8 : n, size);
  }
  if (!meta) return forceScale ? truncateDecimals(*forceScale, size) : size;
  if (meta->sizeStep.value_or(0) > 0) size = std::floor(size / *meta->sizeStep) * *meta->sizeStep;
  const std::optional<int> scale = forceScale ? forceScale : meta->sizeScale;
  if (scale && *scale >= 0) size = truncateDecimals(*scale, size);
  if (meta->minSize.value_or(0) > 0 && size < *meta->minSize) return 0;
  return size;
}

bool isSpotPlanOrder(const OrderRequest& r) {
  if (r.type == OrderTypeKind::marketStopLoss || r.type == OrderTypeKind::limitStopLoss) return true;
  return r.marketType == OrderMarketType::spot && r.type == OrderTypeKind::limit &&
         (OrderRows::isTrueFlag(r.extra.value(QStringLiteral("spotLimitAsTrigger"))) || r.triggerPrice.value_or(0) > 0);
}

bool usesQuoteSize(const OrderRequest& r) {
  if (r.type != OrderTypeKind::market && r.type != OrderTypeKind::marketStopLoss) return false;
  if (r.side != OrderSide::buy || !OrderRows::isTrueFlag(r.extra.value(QStringLiteral("normalizedFromQuote")))) return false;
  return positive(r.extra.value(QStringLiteral("normalizedOriginalQuantity"))) ||
         positive(r.extra.value(QStringLiteral("inputQuantity")));
}

SpotRestOrder buildSpotRestOrder(const OrderRequest& r, const std::optional<SpotSymbolMeta>& meta,
                                 const QString& clientOid, std::optional<int> forceSizeScale) {
  const bool plan = isSpotPlanOrder(r);
  const QString orderType = isLimitType(r.type) ? QStringLiteral("limit") : QStringLiteral("market");
  const std::optional<double> tp = r.attachedTpSlPrice(true);
  const std::optional<double> sl = r.attachedTpSlPrice(false);
  const double tpPrice = tp && *tp > 0 ? quantizeSpotPrice(meta, *tp) : 0;
  const double slPrice = sl && *sl > 0 ? quantizeSpotPrice(meta, *sl) : 0;
  Value body = Value::map();
  put(body, "symbol", r.symbol);
  put(body, "side", sideText(r));
  if (!plan) {
    put(body, "orderType", orderType);
    put(body, "size", formatSpotNumber(quantizedSize(r, meta, forceSizeScale)));
    put(body, "force", forceText(r));
    if (isLimitType(r.type)) {
      const double price = r.price.value_or(0);
      if (!(price > 0)) throw SpotBuildRefusal(tr(QStringLiteral("bitget_spot_limit_missing_price")));
      const double cut = quantizeSpotPrice(meta, price);
      if (!(cut > 0)) throw SpotBuildRefusal(tr(QStringLiteral("bitget_spot_limit_price_precision_invalid")));
      put(body, "price", formatSpotNumber(cut));
    }
    if (tpPrice > 0) put(body, "presetTakeProfitPrice", formatSpotNumber(tpPrice));
    if (slPrice > 0) put(body, "presetStopLossPrice", formatSpotNumber(slPrice));
    if (!clientOid.isEmpty()) put(body, "clientOid", clientOid);
    return {kSpotPlacePath, body};
  }
  const double trigger = r.triggerPrice.value_or(0);
  if (!(trigger > 0)) throw SpotBuildRefusal(tr(QStringLiteral("bitget_spot_tpsl_missing_trigger")));
  const double triggerCut = quantizeSpotPrice(meta, trigger);
  if (!(triggerCut > 0)) throw SpotBuildRefusal(tr(QStringLiteral("bitget_spot_tpsl_trigger_precision_invalid")));
  const QString size = formatSpotNumber(quantizedSize(r, meta, forceSizeScale));
  const QString triggerType = triggerTypeText(r);
  put(body, "triggerPrice", formatSpotNumber(triggerCut));
  put(body, "orderType", orderType);
  put(body, "size", size);
  put(body, "planType", usesQuoteSize(r) ? QStringLiteral("total") : QStringLiteral("amount"));
  put(body, "triggerType", triggerType);
  if (isLimitType(r.type)) {
    const double price = r.price.value_or(0);
    if (!(price > 0)) throw SpotBuildRefusal(tr(QStringLiteral("bitget_spot_limit_tpsl_missing_price")));
    const double cut = quantizeSpotPrice(meta, price);
    if (!(cut > 0)) throw SpotBuildRefusal(tr(QStringLiteral("bitget_spot_limit_tpsl_price_precision_invalid")));
    put(body, "executePrice", formatSpotNumber(cut));
  }
  if (tpPrice > 0) {
    const QString text = formatSpotNumber(tpPrice);
    put(body, "presetTakeProfitPrice", text);
    put(body, "stopSurplusTriggerPrice", text);
    put(body, "stopSurplusTriggerType", triggerType);
    put(body, "presetStopSurplusPrice", text);
  }
  if (slPrice > 0) {
    const QString text = formatSpotNumber(slPrice);
    put(body, "stopLossTriggerPrice", text);
    put(body, "stopLossTriggerType", triggerType);
    put(body, "presetStopLossPrice", text);
  }
  if (!clientOid.isEmpty()) put(body, "clientOid", clientOid);
  return {kSpotPlacePlanPath, body};
}

bool isSizeScaleError(const Value& answer) {
  if (!answer.isMap() || valueText(answer.value(QStringLiteral("code"))).trimmed() != u"40808") return false;
  Value msg = answer.value(QStringLiteral("msg"));
  if (msg.isNull()) msg = answer.value(QStringLiteral("message"));
  const QString text = valueText(msg).toLower();
  for (const char* part : {"checkbdscale", "checkscale=", "parameter verification exception", "precision"}) {
    if (text.contains(QLatin1String(part))) return true;
  }
  return false;
}

std::vector<int> sizeRetryScales(const std::optional<SpotSymbolMeta>& meta, const Value& answer) {
  if (!isSizeScaleError(answer)) return {};
  std::vector<int> scales;
  const auto add = [&](std::optional<int> s) {
    if (s && std::find(scales.begin(), scales.end(), *s) == scales.end()) scales.push_back(*s);
  };
  Value msg = answer.value(QStringLiteral("msg"));
  if (msg.isNull()) msg = answer.value(QStringLiteral("message"));
  static const QRegularExpression named(QStringLiteral("checkScale=([0-9]+)"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = named.match(valueText(msg));
  if (match.hasMatch()) add(match.captured(1).toInt());
  if (meta) {
    add(meta->sizeScale);
    add(meta->quoteScale);
  }
  for (int s : {8, 6, 4, 3, 2, 1, 0}) add(s);
  return scales;
}

bool isOkOrderAnswer(const Value& answer) {
  if (!answer.isMap()) return false;
  const QString code = valueText(answer.value(QStringLiteral("code"))).trimmed();
  return code == u"00000" || code == u"0";
}

}  // namespace kw::bitget
