#include "pages/window/backtest/controller/blueprint_backtest_runtime_snapshot.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "common/utils/value_readers.h"
#include "pages/window/backtest/playback/backtest_chart_series_cache.h"

#include <algorithm>

namespace kw {

namespace {

namespace keys = runtime::keys;

double realOf(const Value& state, const QString& key, double fallback) {
  return value_readers::toDouble(state.value(key)).value_or(fallback);
}

qint64 intOf(const Value& state, const QString& key, qint64 fallback) {
  return value_readers::toInt(state.value(key)).value_or(fallback);
}

bool isSpotState(const Value& state) {
  return value_readers::valueText(state.value(keys::contextMarketType)).trimmed().toLower() == QLatin1String("spot");
}

QString positionKey(const QString& symbol, const char* field) {
  return QStringLiteral("position.") + symbol + QLatin1Char('.') + QLatin1String(field);
}

// Margin over leverage, both as configured for the run and kept in range.
double configuredMargin(const Value& state) {
  const double capital = realOf(state, keys::backtestInitialCapital, 10000);
  const double margin = std::clamp(realOf(state, keys::backtestMargin, capital), 10.0, 1'000'000'000.0);
  const double leverage = std::clamp(realOf(state, keys::backtestLeverage, 10), 1.0, 125.0);
  return margin / leverage;
}

// The position's profit at the price; a spot run holds no short.
double unrealizedPnlAt(const Value& state, const QString& symbol, double price, bool spot) {
  const double qty = realOf(state, positionKey(symbol, "qty"), 0);
  const double avg = realOf(state, positionKey(symbol, "avgPrice"), 0);
  if (std::abs(qty) <= 1e-7 || avg <= 0 || price <= 0) return 0;
  if (qty > 0) return (price - avg) * std::abs(qty);
  return spot ? 0 : (avg - price) * std::abs(qty);
}

}  // namespace

double BlueprintBacktestRuntimeSnapshot::equityBase(const Value& state) {
  if (!isSpotState(state)) return configuredMargin(state);
  if (const double capital = realOf(state, keys::backtestInitialCapital, 0); capital > 0) return capital;
  if (const double base = realOf(state, QStringLiteral("stats.equityBase"), 0); base > 0) return base;
  return 10000;
}

BlueprintBacktestRuntimeSnapshot BlueprintBacktestRuntimeSnapshot::fromState(const Value& state,
                                                                             const QString& symbolText,
                                                                             BacktestChartSeriesCache& series) {
  if (!state.isMap() || state.size() == 0) return {};
  const QString symbol = symbolText.trimmed().toUpper();
  if (symbol.isEmpty()) return {};
  const BacktestChartSeriesCache::Series read = series.read(state, symbol);
  const std::vector<qint64>& times = read.time;
  const std::vector<double>& closes = read.close;
  const qint64 n = static_cast<qint64>(std::min(times.size(), closes.size()));
  if (n == 0) return {};
  const qint64 index = std::clamp(intOf(state, keys::backtestIndex, n - 1), qint64{0}, n - 1);

  BlueprintBacktestRuntimeSnapshot out;
  out.timeMs = times[static_cast<size_t>(index)];
  out.price = closes[static_cast<size_t>(index)];
  out.positionQty = realOf(state, positionKey(symbol, "qty"), 0);
  out.avgPrice = realOf(state, positionKey(symbol, "avgPrice"), 0);
  out.openTimeMs = intOf(state, positionKey(symbol, "openTimeMs"), 0);
  out.realizedPnl = realOf(state, QStringLiteral("stats.realizedPnl"), 0);
  out.unrealizedPnl = realOf(state, QStringLiteral("stats.unrealizedPnl"), 0);
  out.totalFees = realOf(state, QStringLiteral("stats.totalFees"), 0);
  out.baseEquity = equityBase(state);
  const double equity = realOf(state, QStringLiteral("stats.equity"), out.baseEquity + out.realizedPnl + out.unrealizedPnl);
  out.balance = out.baseEquity + out.realizedPnl;
  out.positionUnrealizedPnl = unrealizedPnlAt(state, symbol, out.price, isSpotState(state));
  out.netPnl = equity - out.baseEquity;
  out.positionSide = out.positionQty > 0   ? QStringLiteral("LONG")
                     : out.positionQty < 0 ? QStringLiteral("SHORT")
                                           : QStringLiteral("FLAT");
  return out;
}

}  // namespace kw
