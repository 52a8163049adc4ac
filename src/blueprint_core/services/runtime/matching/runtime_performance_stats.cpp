/*
 * Folds fills one at a time into running totals kept in the state map, and reads two percentages
 * back out of them. A fill moves realised pnl first; equity, its peak and the drawdown follow from
 * that in turn, since each is computed from the one before. Separately, a bucket per symbol
 * gathers the net pnl of the trade in progress and is settled as a win or a loss when the position
 * ends. Nothing is held here between calls but the thread's lookup places.
 */
#include "blueprint_core/services/runtime/matching/runtime_performance_stats.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/matching/runtime_position_book.h"
#include "blueprint_core/services/runtime/runtime_execution_config.h"
#include "blueprint_core/services/runtime/runtime_node_keys.h"
#include "blueprint_core/services/runtime/runtime_placed_entry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kw::runtime {
namespace {

// The position book's own threshold, so both sides agree on when a position is flat.
constexpr double kEps = RuntimePositionBook::kFlatEpsilon;

double finiteOrZero(double x) { return std::isfinite(x) ? x : 0.0; }

double read(const Value& state, const Key& key, double fallback = 0.0) {
  return RuntimeExecutionConfig::stateReal(state, key, fallback);
}

}  // namespace

void RuntimePerformanceStats::accumulatePerformanceStats(qint64 executionTimeMs, Value& state, const QString& symbol,
                                                         double fee, double netPnl, double quantityAfter,
                                                         double quantityBefore) {
  fee = finiteOrZero(fee);
  netPnl = finiteOrZero(netPnl);
  const double realized = read(state, keys::statsRealizedPnl) + netPnl;
  state.insert(keys::statsRealizedPnl, realized);
  state.insert(keys::statsTotalFees, read(state, keys::statsTotalFees) + fee);

  const double base = RuntimeExecutionConfig::resolveEquityBase(state);
  state.insert(keys::statsEquityBase, base);
  const double equity = realized + base;
  state.insert(keys::statsEquity, equity);
  // The base stands in for a missing peak, so a losing first fill already counts: base 1000 and
  // net -50 give equity 950, peak 1000 and a drawdown of 5 percent.
  const double peak = std::max(read(state, keys::statsEquityPeak, base), equity);
  state.insert(keys::statsEquityPeak, peak);
  const double drawdown = std::abs(peak) > kEps ? std::clamp((peak - equity) / std::abs(peak) * 100.0, 0.0, 100.0) : 0.0;
  state.insert(keys::statsMaxDrawdownPct,
               std::max(std::clamp(read(state, keys::statsMaxDrawdownPct), 0.0, 100.0), drawdown));

  const bool wasOpen = std::abs(quantityBefore) > kEps;
  const bool isOpen = std::abs(quantityAfter) > kEps;
  const Key bucketKey = nodeKey(&keys::statsTradeBucketNet, symbol);
  // The opening fee enters the bucket too: opening at -2 and closing at +1 settles as -1, a lost
  // trade.
  if (wasOpen || isOpen) state.insert(bucketKey, read(state, bucketKey) + netPnl);
  if (!wasOpen) return;
  // Adding to or reducing a position leaves the trade running. A reversal, say from 2 to -3, goes
  // on and ends it.
  if (isOpen && (quantityAfter > 0.0) == (quantityBefore > 0.0)) return;

  const double bucket = read(state, bucketKey);
  // Removed so the symbol's next trade starts from 0; after a reversal the whole fill's net has
  // gone to the old trade.
  state.remove(bucketKey);
  if (bucket > 0.0) {
    state.insert(keys::statsWinTrades, read(state, keys::statsWinTrades) + 1.0);
  } else if (bucket < 0.0) {
    state.insert(keys::statsLossTrades, read(state, keys::statsLossTrades) + 1.0);
    state.insert(keys::riskLastLossMs, executionTimeMs);
  }
}

// The step's figures read these at every step: each where it stood the last
// time on the thread first, a finite real standing there read in line (what
// stateReal gives it; anything else goes through stateReal).
namespace {
[[gnu::always_inline]] inline double placedStateReal(const Value& state, const Key& key, std::uint32_t& place) {
  const Value& value = placedGet(state, key, place);
  if (value.kind() == Value::Kind::real)
    if (const double x = value.toDouble(); std::isfinite(x)) return x;
  return RuntimeExecutionConfig::stateReal(state, key, 0.0, place);
}
}  // namespace

double RuntimePerformanceStats::winRatePct(const Value& state) {
  thread_local std::uint32_t winPlace = 0;
  thread_local std::uint32_t lossPlace = 0;
  const double wins = placedStateReal(state, keys::statsWinTrades, winPlace);
  const double ended = wins + placedStateReal(state, keys::statsLossTrades, lossPlace);
  // A trade that nets exactly 0 is in neither count, so 3 wins, 1 loss and 1 even trade give 75.
  return ended > 0.0 ? std::clamp(wins / ended * 100.0, 0.0, 100.0) : 0.0;
}

double RuntimePerformanceStats::maxDrawdownPct(const Value& state) {
  thread_local std::uint32_t place = 0;
  return std::clamp(placedStateReal(state, keys::statsMaxDrawdownPct, place), 0.0, 100.0);
}

}  // namespace kw::runtime
