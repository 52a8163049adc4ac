#pragma once

#include "exchanges/binance/market/binance_symbol_meta.h"
#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace kw::binance {

// The spot adapter's symbol rules: steps, tick, quantity bounds, minimum
// notional and quote precision per symbol from the spot catalog, kept for
// the adapter's life (a symbol without a row is asked for again next time),
// and the rounding of quantities, prices and quote amounts before they are
// signed. Quantities are always rounded down.
class BinanceSpotSymbolRules {
 public:
  // The spot catalog row of Binance for a symbol, or none.
  using RowLookup = std::function<std::optional<Value>(const QString& symbol)>;

  explicit BinanceSpotSymbolRules(RowLookup lookup);

  std::optional<BinanceSpotSymbolMeta> getSymbolMeta(const QString& symbol);

  // The first integer 0-12 of the row's "price_place" and the extra's
  // "quoteOrderQtyPrecision", "quoteAssetPrecision", "quotePrecision",
  // "quoteCommissionPrecision"; else 8.
  static int resolveQuoteOrderQtyPrecision(const Value& extra, const Value& row);

  static std::optional<BinanceOrderNumber> quantizeQuantity(const std::optional<BinanceSpotSymbolMeta>& meta,
                                                            const OrderRequest& request, double quantity);
  static std::optional<BinanceOrderNumber> quantizePrice(const std::optional<BinanceSpotSymbolMeta>& meta,
                                                         std::optional<double> price);
  // A quote amount cut to the quote precision (8 without metadata); one of 0
  // or less is returned as it is. None when it is not finite.
  static std::optional<BinanceOrderNumber> quantizeQuoteOrderQty(const std::optional<BinanceSpotSymbolMeta>& meta,
                                                                 double amount);
  // The symbol's minimum notional when quantity times price stays below it;
  // none when it is met or unknown. Orders are never enlarged to meet it.
  static std::optional<double> unmetMinNotional(const std::optional<BinanceSpotSymbolMeta>& meta, double quantity,
                                                double price);

 private:
  RowLookup lookup_;
  QHash<QString, BinanceSpotSymbolMeta> cache_;
};

}  // namespace kw::binance
