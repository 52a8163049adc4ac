#pragma once

#include "exchanges/binance/market/binance_symbol_meta.h"
#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace kw::binance {

// The USDT-M futures adapter's symbol rules: metadata per symbol, read from
// the request's own "symbolMeta" row or the futures catalog, kept for the
// adapter's life (a symbol without a row is asked for again next time), and
// the rounding of quantities and prices before they are signed.
class BinanceFuturesSymbolRules {
 public:
  // The futures catalog row of Binance for a symbol, or none.
  using RowLookup = std::function<std::optional<Value>(const QString& symbol)>;

  explicit BinanceFuturesSymbolRules(RowLookup lookup);

  std::optional<BinanceSymbolMeta> getSymbolMeta(const QString& symbol, const Value& requestExtra = {});

  // The map under "symbolMeta" of a request's extra; none otherwise.
  static std::optional<Value> resolveSymbolMetaRowFromRequestExtra(const Value& extra);
  // A reduce-only futures close of the whole position ("closeAll" true) is
  // rounded up, so no remainder is left open.
  static bool shouldCeilCloseAllQuantity(const OrderRequest& request);

  static std::optional<BinanceOrderNumber> quantizeQuantity(const std::optional<BinanceSymbolMeta>& meta,
                                                            const OrderRequest& request, double quantity);
  static std::optional<BinanceOrderNumber> quantizePrice(const std::optional<BinanceSymbolMeta>& meta,
                                                         std::optional<double> price);

 private:
  RowLookup lookup_;
  QHash<QString, BinanceSymbolMeta> cache_;
};

}  // namespace kw::binance
