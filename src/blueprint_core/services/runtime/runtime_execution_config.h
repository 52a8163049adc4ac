#pragma once

// The numbers every simulated fill, the statistics and order sizing share:
// slippage and fee rates, leverage, the capital base and spot cash, each
// resolved from the document metadata and the runtime state with the same
// defaults and clamps for every caller. Only the two cash writers change
// the state.

#include "foundation/value.h"

#include <QString>

#include <cstdint>

namespace kw::runtime {

// Rates in basis points, built afresh at every step.
struct RuntimeExecutionSettings {
  double slippageBps = 0.0;  // adverse offset of simulated market fills outside backtests, 0..150
  double makerFeeBps = 0.0;  // limit fills, 0..80
  double takerFeeBps = 0.0;  // market fills, 0..120

  // {"slippageBps", "makerFeeBps", "takerFeeBps"} for traces and results.
  Value toMap() const;
  bool operator==(const RuntimeExecutionSettings&) const = default;
};

class RuntimeExecutionConfig {
 public:
  static constexpr double kDefaultCapital = 10000.0;
  static constexpr double kDefaultBacktestLeverage = 10.0;
  static constexpr double kMinLeverage = 1.0;
  static constexpr double kMaxLeverage = 125.0;
  static constexpr double kMinBacktestMargin = 10.0;
  static constexpr double kMaxBacktestMargin = 1e9;

  // Rates from the metadata's "execution" map; only the exact mode
  // "backtest" takes the backtest defaults. A side's own key wins over
  // "feeBps", which replaces only the built-in defaults.
  static RuntimeExecutionSettings resolveExecutionConfig(const Value& metadata, const QString& runMode);

  // "context.marketType" trimmed and lower-cased is "spot"; anything else is futures.
  static bool isSpotRuntimeMarket(const Value& state);

  // "backtest.leverage", 10 when unreadable, in 1..125.
  static double resolveBacktestFuturesLeverage(const Value& state);
  // The first set of the mount's and the gateway's leverage keys, 1 when
  // unreadable, in 1..125.
  static double resolveRuntimeFuturesLeverage(const Value& state);
  // A futures backtest's capital base: its margin (the capital unless set)
  // in 10..1e9, divided by the backtest leverage.
  static double resolveBacktestConfiguredMargin(const Value& state);
  // The capital on which equity and drawdown are measured; always above 0.
  static double resolveEquityBase(const Value& state);

  // Seeds both cash keys with the backtest capital in a spot backtest whose
  // state holds neither yet; a later step never reseeds.
  static void ensureBacktestSpotCashState(Value& state);
  static void writeSpotCashBalance(Value& state, double cash);
  // The spot cash available now (seeded first in a spot backtest).
  static double resolveSpotCashBalance(Value& state);

  // A state number read leniently; a non-finite or unreadable value gives
  // the fallback, so one bad entry cannot poison the book or the statistics.
  static double stateReal(const Value& state, const QString& key, double fallback);
  // The same, read in place through a key made once with its hash.
  static double stateReal(const Value& state, const Key& key, double fallback);
  // The same, the entry looked for first at `place` (see placedGet).
  static double stateReal(const Value& state, const Key& key, double fallback, std::uint32_t& place);
};

}  // namespace kw::runtime
