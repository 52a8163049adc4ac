#pragma once

#include "foundation/value.h"
#include "trading/trade_lines/symbol_precision.h"

#include <QString>

// The prices and sizes of the panel's rows, at the precision of each row's
// own symbol on its own exchange.
namespace kw::data_list_figures {

// Rows written before the catalog tells a symbol keep this many decimals.
inline constexpr int kFallbackDecimals = 4;

// The catalog's decimals for the row's symbol ("symbol", else "rawSymbol") on
// its platform, in the row's contract mode where it names one.
SymbolPrecision precisionOf(const Value& row, bool futures);

// The value at the symbol's tick (a price) or lot step (a size), grouped;
// kFallbackDecimals for a symbol the catalog does not tell.
QString price(double value, const Value& row, bool futures);
QString size(double value, const Value& row, bool futures);

}  // namespace kw::data_list_figures
