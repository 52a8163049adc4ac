#include "pages/blueprint/index/runs/blueprint_backtest_summary.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "pages/blueprint/index/runs/blueprint_debug_frames.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kw::blueprint_backtest_summary {

namespace {

using backtest_replay::toDouble;

double stateNumber(const Value& state, const char* key, double fallback = 0) {
  return toDouble(state.value(QString::fromLatin1(key)), fallback);
}

}  // namespace

double resolveFuturesLeverage(const Value& state) {
  return std::clamp(stateNumber(state, "backtest.leverage", 10), 1.0, 125.0);
}

double resolveConfiguredMargin(const Value& state) { return backtest_replay::resolveBacktestConfiguredMargin(state); }

double resolvePnlBase(const Value& state) {
  if (backtest_replay::isSpotBacktestRuntime(state)) return stateNumber(state, "backtest.initialCapital", 10000);
  return resolveConfiguredMargin(state);
}

double resolveBalance(const Value& state) { return resolvePnlBase(state) + stateNumber(state, "stats.realizedPnl"); }

double resolveSymbolUnrealizedPnl(const Value& state, const QString& symbol) {
  const double qty = toDouble(state.value(QStringLiteral("position.") + symbol + QStringLiteral(".qty")));
  const double average = toDouble(state.value(QStringLiteral("position.") + symbol + QStringLiteral(".avgPrice")));
  if (std::abs(qty) <= 1e-7 || !(average > 0)) return 0;
  // The close at the replay index, as the debug snapshot reads it.
  const double price = blueprint_debug_frames::resolveCurrentPriceForSymbol(state, symbol);
  if (!(price > 0)) return 0;
  return qty > 0 ? (price - average) * std::abs(qty) : (average - price) * std::abs(qty);
}

double resolveAggregateUnrealizedPnl(const Value& state) {
  if (!state.isMap()) return 0;
  double sum = 0;
  for (const auto& [key, item] : state.asMap()) {
    if (!key.startsWith(QStringLiteral("position.")) || !key.endsWith(QStringLiteral(".qty"))) continue;
    const QStringList parts = key.split(u'.');
    if (parts.size() < 3) continue;
    sum += resolveSymbolUnrealizedPnl(state, parts[1]);
  }
  return sum;
}

double resolveRealtimeEquity(const Value& state) {
  return resolveBalance(state) + resolveAggregateUnrealizedPnl(state);
}

qint64 resolveClosedTradeCount(const Value& state) {
  return std::llround(stateNumber(state, "stats.winTrades") + stateNumber(state, "stats.lossTrades"));
}

BlueprintBacktestSummary buildSummary(const Value& state) {
  const double wins = stateNumber(state, "stats.winTrades");
  const double losses = stateNumber(state, "stats.lossTrades");
  BlueprintBacktestSummary summary;
  summary.winRatePct = wins + losses > 0 ? std::clamp(wins / (wins + losses) * 100, 0.0, 100.0) : 0;
  summary.netPnl = resolveRealtimeEquity(state) - resolvePnlBase(state);
  summary.maxDrawdownPct = stateNumber(state, "stats.maxDrawdownPct");
  summary.closedTradeCount = resolveClosedTradeCount(state);
  summary.totalFees = stateNumber(state, "stats.totalFees");
  return summary;
}

}  // namespace kw::blueprint_backtest_summary
