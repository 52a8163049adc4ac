#pragma once

#include "exchanges/okx/spot/okx_order_numbers.h"
#include "foundation/value.h"

#include <QString>

#include <optional>

// OKX spot instruments: the precision a catalog row gives an order (the
// ids the exchange takes are okx_order_numbers.h's).
namespace kw::okx {

// An instrument's precision as the spot catalog's OKX row gives it; a
// figure the row lacks is 0, a missing code empty.
struct OkxSpotSymbolMeta {
  QString instIdCode;
  double tickSize = 0;
  double lotSize = 0;
  double minSize = 0;
  double minNotional = 0;
  bool operator==(const OkxSpotSymbolMeta&) const = default;
};

// The meta of a catalog row: each figure from the first of its sources the
// row's extra (or the row) holds, a present value that does not read
// giving 0; the tick size from "price_place" decimals when no source gives
// one above 0.
OkxSpotSymbolMeta readSpotSymbolMeta(const Value& row);

}  // namespace kw::okx
