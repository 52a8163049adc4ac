// The replay's trade list and headline figures.
#include "pages/blueprint/index/runs/blueprint_backtest_summary.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/blueprint/index/runs/blueprint_order_record_reducer.h"

namespace kw {

void BlueprintController::appendBacktestOrderRecords(const Value& runtimeState,
                                                     const std::vector<runtime::BlueprintRuntimeOrderIntent>& intents,
                                                     qint64 barTimeMs) {
  if (intents.empty()) return;
  const BlueprintOrderRecordContext context = BlueprintOrderRecordContext::fromRuntimeState(runtimeState);
  const BlueprintOrderRecordReducer& reducer = BlueprintOrderRecordReducer::shared();
  for (const runtime::BlueprintRuntimeOrderIntent& intent : intents) {
    reducer.appendOrderRecord(intent, barTimeMs, orderRecords_, context, orderRecordIndex_);
  }
}

void BlueprintController::updateBacktestSummaryFromRuntimeState(const Value& state) {
  backtestSummary_.set(blueprint_backtest_summary::buildSummary(state));
}

double BlueprintController::resolveBacktestPnlBase(const Value& state) {
  return blueprint_backtest_summary::resolvePnlBase(state);
}

double BlueprintController::resolveBacktestConfiguredMargin(const Value& state) {
  return blueprint_backtest_summary::resolveConfiguredMargin(state);
}

double BlueprintController::resolveBacktestFuturesLeverage(const Value& state) {
  return blueprint_backtest_summary::resolveFuturesLeverage(state);
}

double BlueprintController::resolveBacktestBalance(const Value& state) {
  return blueprint_backtest_summary::resolveBalance(state);
}

double BlueprintController::resolveBacktestRealtimeEquity(const Value& state) {
  return blueprint_backtest_summary::resolveRealtimeEquity(state);
}

double BlueprintController::resolveBacktestAggregateUnrealizedPnl(const Value& state) {
  return blueprint_backtest_summary::resolveAggregateUnrealizedPnl(state);
}

double BlueprintController::resolveBacktestSymbolUnrealizedPnl(const Value& state, const QString& symbol) {
  return blueprint_backtest_summary::resolveSymbolUnrealizedPnl(state, symbol);
}

qint64 BlueprintController::resolveBacktestClosedTradeCount(const Value& state) {
  return blueprint_backtest_summary::resolveClosedTradeCount(state);
}

}  // namespace kw
