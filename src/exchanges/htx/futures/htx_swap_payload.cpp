#include "exchanges/htx/futures/htx_swap_payload.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/htx/futures/htx_swap_rows.h"
#include "exchanges/shared/answer_fields.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "services/settings/order_config_service.h"

#include <cmath>

namespace kw::htx {

namespace {

using exchange_shared::firstPresent;

QString extraText(const Value& extra, std::initializer_list<const char*> keys) {
  return value_readers::valueText(firstPresent(extra, keys)).trimmed();
}
bool extraTrue(const Value& extra, const char* key) {
  const Value& v = extra.get(literalKey(key));
  return v.isBool() && v.toBool();
}
double extraNumber(const Value& extra, const char* key) { return toDouble(extra.get(literalKey(key))); }

bool isLimitKind(OrderTypeKind type) { return type == OrderTypeKind::limit || type == OrderTypeKind::limitStopLoss; }
bool isSell(const OrderRequest& request) { return request.side == OrderSide::sell; }

// Every key is a literal: its Key is made once, not a QString per field.
void put(Value& map, const char* key, Value value) { map.insert(literalKey(key), std::move(value)); }

constexpr std::initializer_list<const char*> kTpTriggerKeys{"tp_trigger_price", "tpTriggerPrice", "tpTriggerPx"};
constexpr std::initializer_list<const char*> kSlTriggerKeys{"sl_trigger_price", "slTriggerPrice", "slTriggerPx"};

}  // namespace

ContractMeta contractMetaOfCatalogRow(const Value& row) {
  const Value extra = ConfigService::parseSymbolExtra(row.get(QStringLiteral("extra")));
  const Value& filter = extra.get(QStringLiteral("PRICE_FILTER"));
  ContractMeta meta;
  const double size = toDouble(firstPresent(extra, {"contract_size", "contractSize", "ctVal", "sizeMultiplier"}));
  meta.contractSize = size > 0 ? size : 1;
  Value tickValue = firstPresent(extra, {"price_tick", "priceTick", "tickSize", "tickSz"});
  if (tickValue.isNull()) tickValue = firstPresent(filter, {"tickSize"});
  double tick = toDouble(tickValue);
  const Value& place = row.get(QStringLiteral("price_place"));
  if (!(tick > 0) && !place.isNull() && toInt(place) >= 0) tick = std::pow(10.0, -static_cast<double>(toInt(place)));
  meta.priceTick = tick > 0 ? tick : 0.0001;
  return meta;
}

VolumeCheck VolumeCheck::ok(qint64 volume, bool adjusted, double rawVolume, bool promoted) {
  return VolumeCheck{true, volume, QString(), rawVolume, adjusted, promoted};
}

VolumeCheck VolumeCheck::invalid(QString message) { return VolumeCheck{false, 0, std::move(message), 0, false, false}; }

VolumeCheck checkOrderVolume(const ContractMeta* meta, const OrderRequest& request) {
  if (!(request.quantity > 0)) return VolumeCheck::invalid(tr(QStringLiteral("order_quantity_invalid")));
  if (!meta || !(meta->contractSize > 0))
    return VolumeCheck::invalid(tr(QStringLiteral("contract_face_value_fetch_failed")));
  const bool inContracts =
      extraTrue(request.extra, "htxQuantityInContract") || extraTrue(request.extra, "quantityInContract");
  const double contracts = inContracts ? request.quantity : request.quantity / meta->contractSize;
  if (!(contracts > 0))
    return VolumeCheck::invalid(tr(QStringLiteral("order_quantity_too_small_cannot_form_valid_contracts")));
  const double volume = std::floor(contracts + kContractTolerance);
  if (volume >= 1) return VolumeCheck::ok(static_cast<qint64>(volume), std::fabs(contracts - volume) > 1e-8, contracts);
  if (canPromoteCloseAllToMinVolume(inContracts, request) ||
      canPromoteBlueprintPercentOrderToMinVolume(meta, inContracts, request))
    return VolumeCheck::ok(1, true, contracts, true);
  return VolumeCheck::invalid(tr(QStringLiteral("order_quantity_too_small_approx_less_than_one_contract"),
                                 {{QStringLiteral("raw"), formatNumber(contracts)}}));
}

bool canPromoteCloseAllToMinVolume(bool inContracts, const OrderRequest& request) {
  return !inContracts && request.marketType == OrderMarketType::futures && request.reduceOnly.value_or(false) &&
         extraTrue(request.extra, "closeAll") && request.quantity > 0;
}

bool canPromoteBlueprintPercentOrderToMinVolume(const ContractMeta* meta, bool inContracts,
                                                const OrderRequest& request) {
  if (inContracts || request.marketType != OrderMarketType::futures || request.reduceOnly.value_or(false)) return false;
  const Value& extra = request.extra;
  if (extraText(extra, {"source"}).toLower() != u"blueprint") return false;
  const QString qtyMode = extraText(extra, {"qtyMode"}).toLower();
  if (qtyMode != u"percent" && qtyMode != u"percentage") return false;
  if (extraText(extra, {"submitQuantityUnit"}).toLower() != u"quote" &&
      extraText(extra, {"inputQuantityUnit"}).toLower() != u"quote" && !extraTrue(extra, "normalizedFromQuote"))
    return false;
  double price = 0;
  for (const std::optional<double>& candidate : {request.referencePrice, request.price, request.triggerPrice}) {
    if (candidate && *candidate > 0) {
      price = *candidate;
      break;
    }
  }
  if (!(price > 0) || !meta || !(meta->contractSize > 0)) return false;
  const double oneContract = meta->contractSize * price;
  const double capital = extraNumber(extra, "availableCapital");
  if (!(capital > 0) || oneContract > capital) return false;
  const double riskMax = extraNumber(extra, "riskMaxOrderValue");
  return !(riskMax > 0) || oneContract <= riskMax;
}

int resolveTickDecimals(double tick) {
  if (!(tick > 0)) return 8;
  for (int d = 0; d <= 12; ++d) {
    const double scaled = tick * std::pow(10.0, d);
    if (std::fabs(scaled - std::round(scaled)) <= 1e-8) return d;
  }
  return 8;
}

double normalizePriceByMeta(const ContractMeta* meta, double price) {
  if (!(price > 0)) return 0;
  if (!meta) return price;
  const double steps = std::round(price / meta->priceTick);
  return num::tryParseDouble(num::toStringAsFixed(steps * meta->priceTick, resolveTickDecimals(meta->priceTick)))
      .value_or(0);
}

QString resolveOffset(const OrderRequest& request) {
  if (request.reduceOnly.value_or(false)) return QStringLiteral("close");
  const QString offset = extraText(request.extra, {"offset", "tradeSide"}).toLower();
  if (offset == u"close" || offset == u"open") return offset;
  return QStringLiteral("open");
}

QString resolveDirection(OrderSide side) {
  return side == OrderSide::buy ? QStringLiteral("buy") : QStringLiteral("sell");
}

qint64 resolveLeverage(const OrderRequest& request) {
  bool ok = false;
  qint64 lever = extraText(request.extra, {"lever"}).toLongLong(&ok);
  if (!ok) {
    OrderConfigService* config = tryFind<OrderConfigService>();
    lever = config ? config->lever().current() : 1;
  }
  return lever > 0 ? lever : 1;
}

QString resolveOrderPriceType(const OrderRequest& request) {
  if (!isLimitKind(request.type)) return QStringLiteral("opponent");
  const QString tif = request.timeInForce.value_or(QString()).trimmed().toUpper();
  if (tif == u"IOC") return QStringLiteral("ioc");
  if (tif == u"FOK") return QStringLiteral("fok");
  return QStringLiteral("limit");
}

QString resolveTriggerOrderPriceType(const OrderRequest& request) {
  const QString given = extraText(request.extra, {"orderPriceType"});
  if (!given.isEmpty()) return given;
  return request.type == OrderTypeKind::limitStopLoss ? QStringLiteral("limit") : QStringLiteral("optimal_20");
}

QString resolveTriggerType(const OrderRequest& request) {
  const QString given = extraText(request.extra, {"trigger_type", "triggerType"}).toLower();
  if (given == u"ge" || given == u"le") return given;
  const QString algo = extraText(request.extra, {"algoOrderType"}).toUpper();
  const bool sell = isSell(request);
  if (algo.contains(u"TAKE_PROFIT")) return sell ? QStringLiteral("ge") : QStringLiteral("le");
  if (algo == u"STOP" || algo == u"STOP_MARKET") return sell ? QStringLiteral("le") : QStringLiteral("ge");
  const double reference = request.referencePrice.value_or(0);
  const double trigger = request.triggerPrice.value_or(0);
  return !(reference > 0) || trigger >= reference ? QStringLiteral("ge") : QStringLiteral("le");
}

QString resolveTpSlOrderSide(const OrderRequest& request) {
  const QString given = extraText(request.extra, {"tpsl_order_type", "tpslOrderType"}).toLower();
  if (given == u"tp" || given == u"sl") return given;
  const QString algo = extraText(request.extra, {"algoOrderType"}).toUpper();
  if (algo.contains(u"TAKE_PROFIT")) return QStringLiteral("tp");
  if (algo.contains(u"STOP") || algo.contains(u"LOSS")) return QStringLiteral("sl");
  const QString trigger = resolveTriggerType(request);
  const bool tp = isSell(request) ? trigger == u"ge" : trigger == u"le";
  return tp ? QStringLiteral("tp") : QStringLiteral("sl");
}

bool isStopOrder(const OrderRequest& request) {
  return request.type == OrderTypeKind::marketStopLoss || request.type == OrderTypeKind::limitStopLoss;
}

bool isTpSlOrderRequest(const OrderRequest& request) {
  if (!isStopOrder(request)) return false;
  const QString kind = extraText(request.extra, {"htxOrderKind"}).toUpper();
  if (kind == u"TRIGGER" || kind == u"PLAN") return false;
  if (kind == u"TPSL") return true;
  const QString leg = extraText(request.extra, {"tpsl_order_type", "tpslOrderType"}).toLower();
  if (leg == u"tp" || leg == u"sl") return true;
  if (!request.reduceOnly.value_or(false)) return false;
  const QString algo = extraText(request.extra, {"algoOrderType"}).toUpper();
  return algo.contains(u"TAKE_PROFIT") || algo.contains(u"STOP") || algo.contains(u"LOSS");
}

bool hasAttachedTpSlInNormalOrder(const OrderRequest& request) {
  if (isStopOrder(request)) return false;
  return readExtraDouble(request.extra, kTpTriggerKeys) > 0 || readExtraDouble(request.extra, kSlTriggerKeys) > 0;
}

QStringList buildFuturesOrderWsOpCandidates(const OrderRequest& request) {
  if (isTpSlOrderRequest(request))
    return {QStringLiteral("create_cross_tpsl_order"), QStringLiteral("create_tpsl_order")};
  if (isStopOrder(request))
    return {QStringLiteral("create_cross_trigger_order"), QStringLiteral("create_trigger_order")};
  return {QStringLiteral("create_cross_order")};
}

Value buildFuturesOrderWsPayload(const QString& contractCode, const ContractMeta* meta, const QString& op,
                                 const OrderRequest& request, const QString& cid, qint64 volume,
                                 const QString& clientOrderId) {
  const double trigger = normalizePriceByMeta(meta, request.triggerPrice.value_or(0));
  const double price = normalizePriceByMeta(meta, request.price.value_or(0));
  Value data = Value::map();
  put(data, "contract_code", Value(contractCode));
  put(data, "direction", Value(resolveDirection(request.side)));
  put(data, "volume", Value(volume));
  if (isTpSlOrderRequest(request)) {
    if (resolveTpSlOrderSide(request) == u"tp") {
      put(data, "tp_trigger_price", Value(trigger));
      if (price > 0) put(data, "tp_order_price", Value(price));
      put(data, "tp_order_price_type", Value(QStringLiteral("market")));
    } else {
      put(data, "sl_trigger_price", Value(trigger));
      if (price > 0) put(data, "sl_order_price", Value(price));
      put(data, "sl_order_price_type", Value(resolveTriggerOrderPriceType(request)));
    }
  } else if (isStopOrder(request)) {
    put(data, "offset", Value(resolveOffset(request)));
    put(data, "lever_rate", Value(resolveLeverage(request)));
    const QString given = extraText(request.extra, {"trigger_type", "triggerType"}).toLower();
    if (given == u"ge" || given == u"le") put(data, "trigger_type", Value(given));
    put(data, "trigger_price", Value(trigger));
    put(data, "order_price_type", Value(resolveTriggerOrderPriceType(request)));
    if (request.type == OrderTypeKind::limitStopLoss) put(data, "order_price", Value(price));
  } else {
    put(data, "offset", Value(resolveOffset(request)));
    put(data, "lever_rate", Value(resolveLeverage(request)));
    put(data, "order_price_type", Value(resolveOrderPriceType(request)));
    if (request.type == OrderTypeKind::limit) put(data, "price", Value(price));
    appendTpSlParams(data, request, meta);
    if (request.reduceOnly.value_or(false)) put(data, "reduce_only", Value(1));
  }
  if (!clientOrderId.isEmpty()) put(data, "client_order_id", Value(clientOrderId.toLongLong()));
  const QString chosen = op.trimmed().isEmpty() ? buildFuturesOrderWsOpCandidates(request).front() : op.trimmed();
  return Value::object({{QStringLiteral("op"), chosen}, {QStringLiteral("cid"), cid}, {QStringLiteral("data"), data}});
}

void appendTpSlParams(Value& body, const OrderRequest& request, const ContractMeta* meta) {
  struct Leg {
    const char* prefix;
    std::initializer_list<const char*> trigger, orderPrice, priceType;
  };
  const Leg legs[] = {
      {"tp",
       kTpTriggerKeys,
       {"tp_order_price", "tpOrderPrice", "tpOrderPx"},
       {"tp_order_price_type", "tpOrderPriceType"}},
      {"sl",
       kSlTriggerKeys,
       {"sl_order_price", "slOrderPrice", "slOrderPx"},
       {"sl_order_price_type", "slOrderPriceType"}},
  };
  for (const Leg& leg : legs) {
    const double trigger = normalizePriceByMeta(meta, readExtraDouble(request.extra, leg.trigger));
    if (!(trigger > 0)) continue;
    const QString prefix = QString::fromLatin1(leg.prefix);
    body.insert(prefix + QStringLiteral("_trigger_price"), Value(trigger));
    const double limit = normalizePriceByMeta(meta, readExtraDouble(request.extra, leg.orderPrice));
    if (limit > 0) body.insert(prefix + QStringLiteral("_order_price"), Value(limit));
    const QString type = readExtraString(request.extra, leg.priceType);
    body.insert(prefix + QStringLiteral("_order_price_type"),
                Value(type.isEmpty() ? QStringLiteral("optimal_5") : type));
  }
}

double readExtraDouble(const Value& extra, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const std::optional<double> number =
        num::tryParseDouble(value_readers::valueText(extra.get(literalKey(key))));
    if (number && *number > 0 && std::isfinite(*number)) return *number;
  }
  return 0;
}

QString readExtraString(const Value& extra, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString text = value_readers::valueText(extra.get(literalKey(key))).trimmed();
    if (!text.isEmpty()) return text;
  }
  return {};
}

QString normalizeClientOrderId(const std::optional<QString>& id) {
  const QString trimmedId = id.value_or(QString()).trimmed();
  if (trimmedId.isEmpty()) return {};
  // A positive long as HTX reads it: no leading zero, which it would drop.
  const bool digits = trimmedId.size() <= 18 && trimmedId.front() != u'0' &&
                      std::all_of(trimmedId.cbegin(), trimmedId.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (digits) return trimmedId;
  qint64 hash = 0;
  for (const QChar c : trimmedId) hash = (hash * 131 + c.unicode()) % 100000;
  const QString replaced = QString::number(kw::clock().nowMs()) + QString::number(hash).rightJustified(5, u'0');
  debugPrint(QStringLiteral("[HTX] client_order_id from=") + trimmedId + QStringLiteral(" to=") + replaced);
  return replaced;
}

Value augmentSubmitRawWithVolume(const ContractMeta* meta, const Value& answer, const VolumeCheck& check) {
  Value out = Value::map();
  if (answer.isMap()) {
    for (const auto& [key, value] : answer.asMap()) out.insert(key, value);
  } else {
    put(out, "raw", answer);
  }
  put(out, "htxSubmittedVolume", Value(check.volume));
  put(out, "htxRawVolume", Value(check.rawVolume));
  if (check.promotedToMinVolume) put(out, "htxPromotedToMinVolume", Value(true));
  if (meta && meta->contractSize > 0) {
    put(out, "normalizedQuantity", Value(static_cast<double>(check.volume) * meta->contractSize));
    put(out, "normalizedQuantityUnit", Value(QStringLiteral("base")));
  }
  return out;
}

}  // namespace kw::htx
