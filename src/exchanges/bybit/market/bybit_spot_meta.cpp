#include "exchanges/bybit/market/bybit_spot_meta.h"

#include "exchanges/bybit/market/bybit_order_numbers.h"

#include "common/utils/value_readers.h"
#include "foundation/literal_key.h"
#include "foundation/number_format.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"

#include <QHash>

#include <cmath>
#include <initializer_list>

namespace kw::bybit {

namespace {

// The first of the maps named, as a map; an empty map when none is one.
Value firstMap(const Value& extra, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value* found = extra.find(literalKey(key));
    if (found && found->isMap()) return *found;
  }
  return Value::map();
}

// The first value present among (source, key) decides the field: a finite
// number above 0, else absent.
std::optional<double> firstRule(std::initializer_list<std::pair<const Value*, const char*>> candidates) {
  for (const auto& [source, key] : candidates) {
    const Value* found = source->find(literalKey(key));
    if (found && !found->isNull()) return value_readers::positiveNumber(*found);
  }
  return std::nullopt;
}

QString ruleText(const std::optional<double>& value) { return value ? orderNumberText(*value) : QStringLiteral("-"); }

}  // namespace

SpotSymbolMeta readSpotSymbolMeta(const Value& row) {
  const Value extra = ConfigService::parseSymbolExtra(row.value(QStringLiteral("extra")));
  const Value lot = firstMap(extra, {"lotSizeFilter", "lot_size_filter", "lotFilter"});
  const Value price = firstMap(extra, {"priceFilter", "price_filter"});
  const Value lotSize = firstMap(extra, {"LOT_SIZE"});
  const Value priceFilter = firstMap(extra, {"PRICE_FILTER"});

  SpotSymbolMeta meta;
  meta.qtyStep = firstRule({{&lot, "qtyStep"},
                            {&lot, "basePrecision"},
                            {&extra, "basePrecision"},
                            {&lot, "step"},
                            {&extra, "qtyStep"},
                            {&extra, "lotStepSize"},
                            {&lotSize, "stepSize"}});
  meta.minQty = firstRule({{&lot, "minOrderQty"}, {&lot, "minQty"}, {&extra, "minTradeNum"}});
  meta.minNotional = firstRule({{&lot, "minOrderAmt"},     {&lot, "min_order_amt"},   {&lot, "minNotional"},
                                {&lot, "min_notional"},    {&lot, "minOrderValue"},   {&lot, "min_order_value"},
                                {&extra, "minOrderAmt"},   {&extra, "min_order_amt"}, {&extra, "minNotional"},
                                {&extra, "min_notional"},  {&extra, "minOrderValue"}, {&extra, "min_order_value"},
                                {&row, "min_trade"}});
  meta.tickSize = firstRule({{&price, "tickSize"},
                             {&priceFilter, "tickSize"},
                             {&price, "priceStep"},
                             {&extra, "tickSize"},
                             {&extra, "tickSz"}});
  // A row that names no price places has no tick: the 4-decimal cut
  // applies rather than a tick of 1 that floors small prices to nothing.
  if (!meta.tickSize) {
    const Value* places = row.find(QStringLiteral("price_place"));
    const std::optional<qint64> count = places ? value_readers::toInt(*places) : std::nullopt;
    if (count && *count >= 0 && *count <= 18) {
      double scale = 1;
      for (qint64 i = 0; i < *count; ++i) scale *= 10;
      meta.tickSize = 1 / scale;
    }
  }
  return meta;
}

std::optional<SpotSymbolMeta> catalogSpotSymbolMeta(const QString& symbol) {
  const ConfigService* config = tryFind<ConfigService>();
  if (!config) return std::nullopt;
  // Read once per catalog: an order reads its symbol's rules several times.
  struct Read {
    quint64 revision = 0;
    QHash<QString, std::optional<SpotSymbolMeta>> metas;
  };
  static thread_local Read read;
  const quint64 revision = config->symbolCatalogRevision(false);
  if (read.revision != revision) read = Read{revision, {}};
  if (const auto known = read.metas.constFind(symbol); known != read.metas.cend()) return *known;
  const std::optional<Value> row = config->findSymbolCatalogItem(false, QStringLiteral("ByBit"), symbol);
  const std::optional<SpotSymbolMeta> meta = row ? std::optional<SpotSymbolMeta>(readSpotSymbolMeta(*row)) : std::nullopt;
  read.metas.insert(symbol, meta);
  return meta;
}

QString describeSpotSymbolMeta(const std::optional<SpotSymbolMeta>& meta) {
  const SpotSymbolMeta shown = meta.value_or(SpotSymbolMeta{});
  return QStringLiteral("qtyStep=") + ruleText(shown.qtyStep) + QStringLiteral(" minQty=") + ruleText(shown.minQty) +
         QStringLiteral(" minNotional=") + ruleText(shown.minNotional) + QStringLiteral(" tickSize=") +
         ruleText(shown.tickSize);
}

double quantizeSpotQuantity(const std::optional<SpotSymbolMeta>& meta, double quantity) {
  if (!(quantity > 0) || !meta || !meta->qtyStep) return quantity;
  const double floored = floorToStep(quantity, *meta->qtyStep);
  return floored > 0 ? floored : quantity;
}

std::optional<double> quantizeSpotPrice(const std::optional<SpotSymbolMeta>& meta, std::optional<double> price) {
  if (!price || !(*price > 0)) return price;
  if (meta && meta->tickSize) return floorToStep(*price, *meta->tickSize);
  return truncateDecimals(*price, 4);
}

OrderRequest applySpotSymbolMeta(const std::optional<SpotSymbolMeta>& meta, const OrderRequest& request) {
  OrderRequestChanges changes;
  changes.quantity = quantizeSpotQuantity(meta, request.quantity);
  changes.price = quantizeSpotPrice(meta, request.price);
  changes.triggerPrice = quantizeSpotPrice(meta, request.triggerPrice);
  return request.copyWith(changes);
}

}  // namespace kw::bybit
