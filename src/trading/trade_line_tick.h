#pragma once

#include "foundation/value.h"

#include <QString>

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
  // The price at the nearest multiple of the tick, carrying no more decimals
  // than the tick; the price as given without a tick.
  static double round(double price, std::optional<double> tick);
  // The decimals a step is written with: 0.001 gives 3, 5 gives 0.
  static int decimalsOf(double tick);
};

}  // namespace kw
