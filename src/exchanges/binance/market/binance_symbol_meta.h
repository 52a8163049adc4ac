#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <optional>

// The order rules of one Binance symbol, read once from its catalog row.
// Every number present is above 0; when either quantity step is known both
// are (each stands in for the other).
namespace kw::binance {

struct BinanceSymbolMeta {
  std::optional<double> quantityStep{};  // limit and other non-market orders
  std::optional<double> marketStep{};    // market orders
  std::optional<double> tickSize{};
  bool operator==(const BinanceSymbolMeta&) const = default;
};

struct BinanceSpotSymbolMeta : BinanceSymbolMeta {
  std::optional<double> minQty{};
  std::optional<double> maxQty{};
  std::optional<double> minNotional{};  // in the quote asset
  int quotePrecision = 8;               // decimals of "quoteOrderQty", 0-12
  bool operator==(const BinanceSpotSymbolMeta&) const = default;
};

// The key the caches use: trimmed and upper-cased.
QString symbolMetaKey(const QString& symbol);

// The value as a map when it is one, else an empty map.
Value toStringDynamicMap(const Value& value);

// The first source that is present read as a decimal; text that is not a
// number ends the search as absent, and so does a value not above 0.
std::optional<double> firstPositive(std::initializer_list<Value> sources);

// Steps and tick of a catalog row whose "extra" is already parsed: LOT_SIZE,
// MARKET_LOT_SIZE and PRICE_FILTER first, the flat keys of "extra" next,
// and for the tick 10^-n of the row's "price_place" n >= 0 last.
BinanceSymbolMeta readSymbolSteps(const Value& row, const Value& extra);

// A rounded order number and the text a signed query carries for it, with
// no more decimals than its step or tick (4 without one).
struct BinanceOrderNumber {
  double value = 0.0;
  QString text{};
  bool operator==(const BinanceOrderNumber&) const = default;
};

// The quantity rounded to the market step (market orders) or the quantity
// step, each standing in for the other; down unless roundUp; cut to 4
// decimals without metadata or steps. None when the quantity is not finite.
std::optional<BinanceOrderNumber> quantizeQuantity(const BinanceSymbolMeta* meta, bool market, bool roundUp,
                                                   double quantity);
// The price (absent counts as 0) rounded down to the tick. None when it is
// not finite.
std::optional<BinanceOrderNumber> quantizePrice(const BinanceSymbolMeta* meta, std::optional<double> price);

}  // namespace kw::binance
