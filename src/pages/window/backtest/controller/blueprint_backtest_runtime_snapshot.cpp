#include "pages/window/backtest/controller/blueprint_backtest_runtime_snapshot.h"

namespace kw {

BlueprintBacktestRuntimeSnapshot BlueprintBacktestRuntimeSnapshot::fromState(const Value&, const QString&,
                                                                             BacktestChartSeriesCache&) {
  return {};
}

double BlueprintBacktestRuntimeSnapshot::equityBase(const Value&) { return 0; }

}  // namespace kw
