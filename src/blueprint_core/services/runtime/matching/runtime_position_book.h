#pragma once

// The simulated book: one net position per symbol in the runtime state
// ("position.<SYMBOL>.qty", ".avgPrice", ".openTimeMs") and, on spot
// markets, the cash balance. Live runs mirror the account's position into
// the same keys instead; nothing here runs for them.

#include "foundation/value.h"

#include <QString>

namespace kw::runtime {

class RuntimePositionBook {
 public:
  // Magnitudes at or below this count as no position.
  static constexpr double kFlatEpsilon = 1e-7;

  // Applies one fill (side "BUY" in any case buys, anything else sells) and
  // returns the gross realised pnl of what it closed. Futures hold a signed
  // net position and ignore the fee, which the caller subtracts; spot
  // markets hand over to applyFillToSpotPosition. A fill whose quantity is
  // not a positive finite number, or whose price is not finite, changes
  // nothing and returns 0.
  static double applyFillToPosition(bool spot, qint64 executionTimeMs, Value& state, const QString& side,
                                    const QString& symbol, double fee, double fillPrice, double fillQuantity);
  // Spot: the holding never goes below 0, a buy's cost (fee included)
  // leaves cash at 0 at worst, a sell sells at most the holding.
  static double applyFillToSpotPosition(qint64 executionTimeMs, Value& state, const QString& side,
                                        const QString& symbol, double fee, double fillPrice, double fillQuantity);

  // The stored quantity of a symbol, 0 when absent or unreadable.
  static double positionQuantity(const Value& state, const QString& symbol);
};

}  // namespace kw::runtime
