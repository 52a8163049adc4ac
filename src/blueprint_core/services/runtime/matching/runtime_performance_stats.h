#pragma once

// A run's realised results in the runtime state ("stats.*"): pnl, fees,
// realised equity with its peak and largest drawdown, and won and lost
// trades, a trade running from the fill that opens a symbol's position to
// the fill that closes or reverses it. Simulated fills only; the backtest
// host marks open positions to market on top of these keys.

#include "foundation/value.h"

#include <QString>

namespace kw::runtime {

class RuntimePerformanceStats {
 public:
  // Books one fill. `netPnl` is the gross pnl less the fee (an opening fill
  // brings minus its fee); the quantities are the signed futures position
  // or the spot holding before and after it. A non-finite fee or pnl counts
  // as 0, so one bad fill cannot poison the rest of the run.
  static void accumulatePerformanceStats(qint64 executionTimeMs, Value& state, const QString& symbol, double fee,
                                         double netPnl, double quantityAfter, double quantityBefore);

  // Won trades as a percentage of ended trades, 0..100; 0 before any ended.
  static double winRatePct(const Value& state);
  // "stats.maxDrawdownPct", 0..100.
  static double maxDrawdownPct(const Value& state);
};

}  // namespace kw::runtime
