#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <optional>

namespace kw {

// The price step of a symbol as the symbol catalog gives it, so that a price
// set by a drag goes out as the exchange takes it.
class TradeLineTick {
 public:
  // The tick of the catalog row of the platform's symbol (futures rows of
  // the mode, when one is given); none when the catalog has no such row or
  // the row tells no tick.
  static std::optional<double> lookUp(bool futures, const QString& platform, const QString& symbol,
                                      const QString& mode);
  // The tick of one catalog row: a price filter's "tickSize", the row's own
  // tick fields, else 10^-n of its price decimals n.
  static std::optional<double> ofRow(const Value& row);
  // The first of `keys` in the map holding a whole number of decimals 0..12.
  static std::optional<int> wholePlaces(const Value& map, std::initializer_list<const char*> keys);
  // The price at the nearest multiple of the tick, carrying no more decimals
  // than the tick; the price as given without a tick.
  static double round(double price, std::optional<double> tick);
};

}  // namespace kw
