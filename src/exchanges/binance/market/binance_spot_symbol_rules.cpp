#include "exchanges/binance/market/binance_spot_symbol_rules.h"

#include "exchanges/binance/binance_value_readers.h"
#include "exchanges/binance/market/binance_step_rounding.h"
#include "services/settings/config_service.h"

#include <algorithm>
#include <cmath>

namespace kw::binance {

namespace {

constexpr int kMaxQuotePrecision = 12;
constexpr int kDefaultQuotePrecision = 8;

}  // namespace

BinanceSpotSymbolRules::BinanceSpotSymbolRules(RowLookup lookup) : lookup_(std::move(lookup)) {}

std::optional<BinanceSpotSymbolMeta> BinanceSpotSymbolRules::getSymbolMeta(const QString& symbol) {
  const QString key = symbolMetaKey(symbol);
  if (const auto found = cache_.constFind(key); found != cache_.constEnd()) return *found;
  const std::optional<Value> row = lookup_ ? lookup_(key) : std::nullopt;
  if (!row) return std::nullopt;
  const Value extra = ConfigService::parseSymbolExtra(row->value(QStringLiteral("extra")));
  const auto filter = [&extra](const char* name) { return toStringDynamicMap(extra.value(QLatin1String(name))); };
  const Value lot = filter("LOT_SIZE"), market = filter("MARKET_LOT_SIZE"), minNotional = filter("MIN_NOTIONAL"),
              notional = filter("NOTIONAL");
  BinanceSpotSymbolMeta meta;
  static_cast<BinanceSymbolMeta&>(meta) = readSymbolSteps(*row, extra);
  meta.minQty = firstPositive({lot.value(QStringLiteral("minQty")), market.value(QStringLiteral("minQty")),
                               row->value(QStringLiteral("min_qty"))});
  meta.maxQty = firstPositive({lot.value(QStringLiteral("maxQty")), market.value(QStringLiteral("maxQty")),
                               row->value(QStringLiteral("max_qty"))});
  meta.minNotional = firstPositive(
      {notional.value(QStringLiteral("minNotional")), minNotional.value(QStringLiteral("minNotional")),
       minNotional.value(QStringLiteral("notional")), row->value(QStringLiteral("min_notional")),
       row->value(QStringLiteral("min_trade"))});
  meta.quotePrecision = resolveQuoteOrderQtyPrecision(extra, *row);
  cache_.insert(key, meta);
  return meta;
}

int BinanceSpotSymbolRules::resolveQuoteOrderQtyPrecision(const Value& extra, const Value& row) {
  for (const Value& source :
       {row.value(QStringLiteral("price_place")), extra.value(QStringLiteral("quoteOrderQtyPrecision")),
        extra.value(QStringLiteral("quoteAssetPrecision")), extra.value(QStringLiteral("quotePrecision")),
        extra.value(QStringLiteral("quoteCommissionPrecision"))}) {
    const std::optional<qint64> precision = toInt(source);
    if (precision && *precision >= 0 && *precision <= kMaxQuotePrecision) return int(*precision);
  }
  return kDefaultQuotePrecision;
}

std::optional<BinanceOrderNumber> BinanceSpotSymbolRules::quantizeQuantity(
    const std::optional<BinanceSpotSymbolMeta>& meta, const OrderRequest& request, double quantity) {
  return binance::quantizeQuantity(meta ? &*meta : nullptr, request.type == OrderTypeKind::market, false, quantity);
}

std::optional<BinanceOrderNumber> BinanceSpotSymbolRules::quantizePrice(
    const std::optional<BinanceSpotSymbolMeta>& meta, std::optional<double> price) {
  return binance::quantizePrice(meta ? &*meta : nullptr, price);
}

std::optional<BinanceOrderNumber> BinanceSpotSymbolRules::quantizeQuoteOrderQty(
    const std::optional<BinanceSpotSymbolMeta>& meta, double amount) {
  if (!std::isfinite(amount)) return std::nullopt;
  const int precision = meta ? std::clamp(meta->quotePrecision, 0, kMaxQuotePrecision) : kDefaultQuotePrecision;
  const double value = amount > 0.0 ? truncateDecimals(precision, amount) : amount;
  return BinanceOrderNumber{value, decimalText(value, precision)};
}

std::optional<double> BinanceSpotSymbolRules::unmetMinNotional(const std::optional<BinanceSpotSymbolMeta>& meta,
                                                               double quantity, double price) {
  if (!meta || !meta->minNotional) return std::nullopt;
  const double minimum = *meta->minNotional;
  // Products like 0.1 x 100 carry binary noise; a hair below the minimum meets it.
  if (quantity * price + 1e-9 * minimum >= minimum) return std::nullopt;
  return minimum;
}

}  // namespace kw::binance
