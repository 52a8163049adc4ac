#pragma once

#include "foundation/value.h"

#include <QString>

#include <cmath>

namespace kw {

class BacktestChartSeriesCache;

// The account and position figures of a backtest at one step, derived from
// the replay's runtime state for its primary symbol.
struct BlueprintBacktestRuntimeSnapshot {
  qint64 timeMs = 0;
  double price = 0;
  double positionQty = 0;  // positive long, negative short
  QString positionSide = QStringLiteral("FLAT");
  double avgPrice = 0;
  qint64 openTimeMs = 0;
  double balance = 0;
  double realizedPnl = 0;
  double unrealizedPnl = 0;
  double positionUnrealizedPnl = 0;
  double netPnl = 0;
  double totalFees = 0;
  double baseEquity = 0;  // what netPnl counts from (equityBase of the state)

  bool hasPosition() const { return std::abs(positionQty) > 1e-7; }
  friend bool operator==(const BlueprintBacktestRuntimeSnapshot&, const BlueprintBacktestRuntimeSnapshot&) = default;

  // The snapshot of a runtime state for a symbol; the empty snapshot when
  // the state, the symbol or its time and close series are empty. Series
  // are read through the cache.
  static BlueprintBacktestRuntimeSnapshot fromState(const Value& state, const QString& symbol,
                                                    BacktestChartSeriesCache& series);
  // The equity a run's profit counts from: the capital of a spot run, the
  // configured margin over leverage otherwise.
  static double equityBase(const Value& state);
};

}  // namespace kw
