#include "exchanges/binance/market/binance_futures_symbol_rules.h"

#include "exchanges/binance/binance_value_readers.h"
#include "services/settings/config_service.h"

namespace kw::binance {

BinanceFuturesSymbolRules::BinanceFuturesSymbolRules(RowLookup lookup) : lookup_(std::move(lookup)) {}

std::optional<BinanceSymbolMeta> BinanceFuturesSymbolRules::getSymbolMeta(const QString& symbol,
                                                                          const Value& requestExtra) {
  const QString key = symbolMetaKey(symbol);
  if (const auto found = cache_.constFind(key); found != cache_.constEnd()) return *found;
  std::optional<Value> row = resolveSymbolMetaRowFromRequestExtra(requestExtra);
  if (!row && lookup_) row = lookup_(key);
  if (!row) return std::nullopt;
  const BinanceSymbolMeta meta = readSymbolSteps(*row, ConfigService::parseSymbolExtra(row->value(QStringLiteral("extra"))));
  cache_.insert(key, meta);
  return meta;
}

std::optional<Value> BinanceFuturesSymbolRules::resolveSymbolMetaRowFromRequestExtra(const Value& extra) {
  const Value row = extra.isMap() ? extra.value(QStringLiteral("symbolMeta")) : Value();
  if (!row.isMap()) return std::nullopt;
  return row;
}

bool BinanceFuturesSymbolRules::shouldCeilCloseAllQuantity(const OrderRequest& request) {
  return request.marketType == OrderMarketType::futures && request.reduceOnly.value_or(false) &&
         toBool(request.extra.value(QStringLiteral("closeAll")));
}

std::optional<BinanceOrderNumber> BinanceFuturesSymbolRules::quantizeQuantity(
    const std::optional<BinanceSymbolMeta>& meta, const OrderRequest& request, double quantity) {
  return binance::quantizeQuantity(meta ? &*meta : nullptr, request.type == OrderTypeKind::market,
                                   shouldCeilCloseAllQuantity(request), quantity);
}

std::optional<BinanceOrderNumber> BinanceFuturesSymbolRules::quantizePrice(
    const std::optional<BinanceSymbolMeta>& meta, std::optional<double> price) {
  return binance::quantizePrice(meta ? &*meta : nullptr, price);
}

}  // namespace kw::binance
