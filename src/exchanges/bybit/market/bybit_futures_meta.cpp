#include "exchanges/bybit/market/bybit_futures_meta.h"

#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
#include "services/settings/config_service.h"

#include <algorithm>
#include <cmath>

namespace kw::bybit {

namespace {

using value_readers::valueText;

QString lowerTrimmed(const Value& value) { return value.isNull() ? QString() : valueText(value).trimmed().toLower(); }

const Value& nested(const Value& extra, const char* key) {
  static const Value empty = Value::map();
  const Value* found = extra.find(literalKey(key));
  return found && found->isMap() ? *found : empty;
}

// The first present candidate read as a number; a present value that is
// not one reads as NaN, so the safe check below refuses the source.
std::optional<double> firstPresent(std::initializer_list<std::pair<const Value*, const char*>> candidates) {
  for (const auto& [object, key] : candidates) {
    const Value* found = object->find(literalKey(key));
    if (!found || found->isNull()) continue;
    return value_readers::toDouble(*found).value_or(std::nan(""));
  }
  return std::nullopt;
}

bool safe(const std::optional<double>& value) { return !value || (std::isfinite(*value) && *value > 0); }

double truncateTo(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  return std::trunc(value * scale) / scale;
}

double priceOf(const OrderRequest& request) {
  for (const std::optional<double>& price : {request.referencePrice, request.price, request.triggerPrice})
    if (price && *price > 0) return *price;
  return 0;
}

bool isReduceOnlyFutures(const OrderRequest& request) {
  return request.marketType == OrderMarketType::futures && request.reduceOnly.value_or(false);
}

bool canPromoteToMinimum(const OrderRequest& request, double minimum) {
  if (request.marketType != OrderMarketType::futures || request.reduceOnly.value_or(false)) return false;
  const Value& extra = request.extra;
  if (lowerTrimmed(extra.get(QStringLiteral("source"))) != u"blueprint") return false;
  const QString qtyMode = lowerTrimmed(extra.get(QStringLiteral("qtyMode")));
  if (qtyMode != u"percent" && qtyMode != u"percentage") return false;
  const bool quote = lowerTrimmed(extra.get(QStringLiteral("submitQuantityUnit"))) == u"quote" ||
                     lowerTrimmed(extra.get(QStringLiteral("inputQuantityUnit"))) == u"quote" ||
                     value_readers::toBool(extra.get(QStringLiteral("normalizedFromQuote")));
  if (!quote) return false;
  const double price = priceOf(request);
  if (!(price > 0)) return false;
  const double capital = value_readers::toDouble(extra.get(QStringLiteral("availableCapital"))).value_or(0);
  if (!(capital > 0)) return false;
  const double notional = minimum * price;
  if (notional > capital) return false;
  const double riskMax = value_readers::toDouble(extra.get(QStringLiteral("riskMaxOrderValue"))).value_or(0);
  return !(riskMax > 0) || notional <= riskMax;
}

double quantizePrice(const std::optional<BybitSymbolMeta>& meta, double price) {
  if (!(price > 0)) return price;
  const double tick = meta && meta->tickSize ? *meta->tickSize : 0;
  return tick > 0 ? floorToStep(price, tick) : truncateTo(price, 4);
}

}  // namespace

QString futuresCategory(const OrderRequest& request) {
  return request.mode.value_or(QString()).toUpper().contains(QLatin1String("COIN")) ? QStringLiteral("inverse")
                                                                                     : QStringLiteral("linear");
}

std::optional<BybitSymbolMeta> symbolMetaFromRow(const Value& row) {
  if (!row.isMap()) return std::nullopt;
  const Value extra = ConfigService::parseSymbolExtra(row.get(QStringLiteral("extra")));
  const Value& lot = nested(extra, "lotSizeFilter");
  const Value& price = nested(extra, "priceFilter");
  const Value* snake = extra.find(QStringLiteral("lot_size_filter"));
  const Value& lot2 = snake && snake->isMap() ? *snake : nested(extra, "lotFilter");
  const Value& price2 = nested(extra, "price_filter");
  const Value& binLot = nested(extra, "LOT_SIZE");
  const Value& binMarketLot = nested(extra, "MARKET_LOT_SIZE");
  const Value& binPrice = nested(extra, "PRICE_FILTER");
  BybitSymbolMeta meta;
  meta.qtyStep = firstPresent({{&lot, "qtyStep"},
                               {&lot, "basePrecision"},
                               {&lot, "qtyPrecision"},
                               {&lot2, "qtyStep"},
                               {&lot2, "basePrecision"},
                               {&lot2, "qtyPrecision"},
                               {&lot, "step"},
                               {&extra, "basePrecision"},
                               {&extra, "qtyPrecision"},
                               {&binLot, "stepSize"},
                               {&binMarketLot, "stepSize"},
                               {&extra, "qtyStep"},
                               {&extra, "lotStepSize"}});
  meta.minQty = firstPresent({{&lot, "minOrderQty"},
                              {&lot, "minQty"},
                              {&lot2, "minOrderQty"},
                              {&lot2, "minQty"},
                              {&extra, "minOrderQty"},
                              {&extra, "minQty"}});
  meta.contractValue = firstPresent({{&extra, "contractSize"},
                                     {&extra, "contract_size"},
                                     {&extra, "ctVal"},
                                     {&extra, "sizeMultiplier"},
                                     {&extra, "contractValue"}});
  meta.tickSize = firstPresent({{&price, "tickSize"},
                                {&price2, "tickSize"},
                                {&binPrice, "tickSize"},
                                {&price, "priceStep"},
                                {&price2, "priceStep"},
                                {&extra, "tickSize"},
                                {&extra, "tickSz"}});
  if (!meta.tickSize) {
    if (const std::optional<qint64> places = value_readers::toInt(row.get(QStringLiteral("price_place")));
        places && *places >= 0 && *places <= 18) {
      double scale = 1;
      for (qint64 i = 0; i < *places; ++i) scale *= 10;
      meta.tickSize = 1 / scale;
    }
  }
  // Sizing from outside is used only when every fact it gives is a finite
  // number above 0: a zero step or a NaN tick would size the order wrongly.
  if (!safe(meta.qtyStep) || !safe(meta.minQty) || !safe(meta.tickSize) || !safe(meta.contractValue))
    return std::nullopt;
  return meta;
}

std::optional<BybitSymbolMeta> symbolMetaFromRequestExtra(const Value& extra) {
  if (!extra.isMap() || extra.asMap().empty()) return std::nullopt;
  const Value& given = extra.get(QStringLiteral("symbolMeta"));
  if (given.isMap()) return symbolMetaFromRow(given);
  return symbolMetaFromRow(Value::object({{QStringLiteral("extra"), extra}}));
}

bool hasUsableQuantityMeta(const std::optional<BybitSymbolMeta>& meta, const QString& category) {
  if (!meta) return false;
  if (meta->qtyStep.value_or(0) > 0 || meta->minQty.value_or(0) > 0) return true;
  return category == u"inverse" && meta->contractValue.value_or(0) > 0;
}

QString resolveModeForLookup(const QString& category, const QString& symbol) {
  const QString lower = category.trimmed().toLower();
  if (lower == u"linear")
    return symbol.trimmed().toUpper().endsWith(QLatin1String("USDC")) ? QStringLiteral("USDC") : QStringLiteral("USDT");
  if (lower == u"inverse") return QStringLiteral("COIN");
  if (lower == u"option") return QStringLiteral("OPTION");
  return {};
}

QString normalizeModeLookupKey(const QString& mode) {
  QString cleaned;
  for (const QChar c : mode.trimmed().toUpper())
    if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) cleaned.append(c);
  if (cleaned.isEmpty()) return {};
  if (cleaned.contains(QLatin1String("USDT"))) return QStringLiteral("USDT");
  if (cleaned.contains(QLatin1String("USDC"))) return QStringLiteral("USDC");
  if (cleaned.contains(QLatin1String("COIN")) || cleaned.contains(QLatin1String("INVERSE"))) return QStringLiteral("COIN");
  return cleaned;
}

bool modeKeysMatch(const QString& wanted, const QString& key) {
  return wanted.isEmpty() || wanted == key || (!key.isEmpty() && (wanted.contains(key) || key.contains(wanted)));
}

double ceilToStep(double value, double step) {
  if (!(step > 0)) return value;
  return truncateTo(std::ceil(value / step) * step, decimalsFromStep(step));
}

QString formatNumber(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return QString::number(qint64(value));
  // At most 12 decimals and 15 significant digits: a double holds no more,
  // and 60000.1 must not go out as 60000.099999999999.
  int integerDigits = 1;
  for (double magnitude = std::fabs(value); magnitude >= 10 && integerDigits < 15; magnitude /= 10) ++integerDigits;
  QString text = QString::number(value, 'f', std::clamp(15 - integerDigits, 0, 12));
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  return text;
}

OrderRequest applySymbolMeta(const std::optional<BybitSymbolMeta>& meta, const OrderRequest& request,
                             const QString& category) {
  // Inverse quantities become contracts; linear ones stay base amounts.
  double quantity = request.quantity;
  if (quantity > 0 && category == u"inverse") {
    const double contract = meta && meta->contractValue.value_or(0) > 0 ? *meta->contractValue : 1;
    if (request.quantityUnit == OrderQuantityUnit::quote) {
      quantity = quantity / contract;
    } else if (const double price = priceOf(request); price > 0) {
      quantity = quantity * price / contract;
    }
  }
  const double original = quantity;
  const double step = meta ? meta->qtyStep.value_or(0) : 0;
  if (quantity > 0) {
    quantity = step > 0 ? (isReduceOnlyFutures(request) ? ceilToStep(quantity, step) : floorToStep(quantity, step))
                        : truncateTo(quantity, 4);
  }
  const double minQty = meta ? meta->minQty.value_or(0) : 0;
  const double minimum = minQty > 0 && step > 0 ? std::max(minQty, step) : minQty > 0 ? minQty : step > 0 ? step : 0;
  Value extra = request.extra;
  if (minimum > 0 && quantity < minimum) {
    const double raised = step > 0 ? ceilToStep(minimum, step) : minimum;
    if (isReduceOnlyFutures(request)) {
      quantity = raised;
    } else if (canPromoteToMinimum(request, minimum)) {
      quantity = raised;
      ValueMap copy = request.extra.isMap() ? request.extra.asMap() : ValueMap{};
      copy[QStringLiteral("bybitPromotedToMinQty")] = Value(true);
      copy[QStringLiteral("bybitOriginalBaseQty")] = Value(original);
      copy[QStringLiteral("bybitMinQty")] = Value(minimum);
      copy[QStringLiteral("bybitAdjustedQty")] = Value(quantity);
      if (const double price = priceOf(request); price > 0)
        copy[QStringLiteral("bybitAdjustedNotional")] = Value(price * quantity);
      extra = Value(std::move(copy));
    } else {
      quantity = 0;
    }
  }
  OrderRequestChanges changes{.quantity = quantity, .extra = extra};
  if (request.price) changes.price = quantizePrice(meta, *request.price);
  if (request.triggerPrice) changes.triggerPrice = quantizePrice(meta, *request.triggerPrice);
  return request.copyWith(changes);
}

}  // namespace kw::bybit
