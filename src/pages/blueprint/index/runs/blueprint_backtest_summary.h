#pragma once
// The headline figures of a replay, read from its runtime state.
#include "foundation/value.h"
#include "pages/blueprint/index/runs/blueprint_backtest_records.h"

#include <QString>

namespace kw::blueprint_backtest_summary {

// "backtest.leverage" (default 10) clamped to 1..125.
double resolveFuturesLeverage(const Value& state);
// The margin (default the capital, default 10000) clamped to 10..1e9, over
// the leverage.
double resolveConfiguredMargin(const Value& state);
// Spot: the initial capital (default 10000); futures: the configured margin.
double resolvePnlBase(const Value& state);
// The pnl base plus the realised profit.
double resolveBalance(const Value& state);
// The open position of `symbol` valued at the replay's current close.
double resolveSymbolUnrealizedPnl(const Value& state, const QString& symbol);
// Every "position.<symbol>.qty" position valued.
double resolveAggregateUnrealizedPnl(const Value& state);
double resolveRealtimeEquity(const Value& state);
// Wins plus losses, to the nearest whole number.
qint64 resolveClosedTradeCount(const Value& state);
BlueprintBacktestSummary buildSummary(const Value& state);

}  // namespace kw::blueprint_backtest_summary
