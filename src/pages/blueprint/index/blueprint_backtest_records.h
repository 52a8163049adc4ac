#pragma once

#include "blueprint_core/services/runtime/blueprint_runtime_diagnostic.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_node_trace.h"
#include "foundation/value.h"

#include <QString>

#include <vector>

namespace kw {

// One trade of a backtest as the run windows list it.
struct BlueprintOrderRecord {
  qint64 openTimeMs = 0;
  QString symbol;
  QString side;  // "BUY", "SELL" or "CLOSE"
  double qty = 0;
  double price = 0;
  QString status;
  double openAmount = 0;
  double openPrice = 0;
  double closePrice = 0;
  qint64 closeTimeMs = 0;  // below 1: still open
  double profit = 0;
  double fee = 0;
  double balance = 0;
  QString marketType;
  double leverage = 1;
  QString remark;
  qint64 cycleOpenTimeMs = 0;
  friend bool operator==(const BlueprintOrderRecord&, const BlueprintOrderRecord&) = default;
};

// The headline figures of a backtest; all zero before the first run.
struct BlueprintBacktestSummary {
  double netPnl = 0;
  double maxDrawdownPct = 0;
  double winRatePct = 0;
  qint64 closedTradeCount = 0;
  double totalFees = 0;
  friend bool operator==(const BlueprintBacktestSummary&, const BlueprintBacktestSummary&) = default;
};

// One recorded step of a debug replay.
struct BlueprintBacktestDebugFrame {
  qint64 timeMs = 0;
  qint64 barIndex = -1;
  std::vector<runtime::BlueprintRuntimeNodeTrace> nodeTraces;
  std::vector<runtime::BlueprintRuntimeOrderIntent> orderIntents;
  std::vector<runtime::BlueprintRuntimeDiagnostic> diagnostics;
  Value runtimeSnapshot;  // read-only, shared by the frames of one batch
};

}  // namespace kw
