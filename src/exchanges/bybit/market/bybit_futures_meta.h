#pragma once

#include "common/models/order_models.h"
#include "exchanges/bybit/market/bybit_order_numbers.h"
#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a Bybit contract's sizing facts are and how an order request is
// fitted to them: the quantity step, the minimum quantity, the price tick
// and, for coin-margined contracts, the value of one contract. Nothing here
// keeps state or fails.
namespace kw::bybit {

struct BybitSymbolMeta {
  std::optional<double> qtyStep{};
  std::optional<double> minQty{};
  std::optional<double> tickSize{};
  std::optional<double> contractValue{};
  bool operator==(const BybitSymbolMeta&) const = default;
};

// "linear", or "inverse" when the request's mode names COIN.
QString futuresCategory(const OrderRequest& request);

// The metadata of a symbol row (the catalog's shape: "extra" as a map or
// its JSON text, "price_place"): each field from the first present
// candidate of the instrument data, the tick from "price_place" decimals
// when the data has none. None when the row is no map, and none when a
// present value is not a finite number above 0: such a source is skipped,
// never applied.
std::optional<BybitSymbolMeta> symbolMetaFromRow(const Value& row);
// The request extra's "symbolMeta" row, else the extra itself as the
// instrument data; none for an empty extra (and as symbolMetaFromRow).
std::optional<BybitSymbolMeta> symbolMetaFromRequestExtra(const Value& extra);
// A step or a minimum above 0, or, for "inverse", a contract value.
bool hasUsableQuantityMeta(const std::optional<BybitSymbolMeta>& meta, const QString& category);

// The margin family a contract is looked up under: "linear" "USDC" for a
// ...USDC symbol, else "USDT"; "inverse" "COIN"; "option" "OPTION"; else "".
QString resolveModeForLookup(const QString& category, const QString& symbol);
// Trimmed, upper-cased, only A-Z and 0-9 kept, then "USDT", "USDC" or
// "COIN" when the text names one (INVERSE counts as COIN), else the text.
QString normalizeModeLookupKey(const QString& mode);
// A wanted key that is empty, equal to or contained in the other (or the
// other way round).
bool modeKeysMatch(const QString& wanted, const QString& key);

// The request fitted to the metadata (none: no conversion, quantity and
// prices truncated to 4 decimals): inverse quantities in contracts, the
// quantity floored to the step (raised to it for reduce-only), a quantity
// below the minimum raised for reduce-only and the affordable strategy
// percentage orders (with the "bybitPromotedToMinQty" keys in a copy of
// extra) and otherwise 0; prices floored to the tick.
OrderRequest applySymbolMeta(const std::optional<BybitSymbolMeta>& meta, const OrderRequest& request,
                             const QString& category);

double ceilToStep(double value, double step);
// An integral value as an integer, else at most 12 decimals (and 15
// significant digits) without trailing zeros: 0.001, 60000.1.
QString formatNumber(double value);

}  // namespace kw::bybit
