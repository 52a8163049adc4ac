#pragma once
// What one step returns: its time, bar, trigger, matched intents, running
// figures, diagnostics, traces and the state for the next step.
#include "blueprint_core/services/runtime/blueprint_runtime_diagnostic.h"
#include "blueprint_core/services/runtime/matching/blueprint_runtime_order_intent.h"
#include "blueprint_core/services/runtime/nodes/blueprint_runtime_node_trace.h"
#include "foundation/value.h"

#include <QString>

#include <utility>
#include <vector>

namespace kw::runtime {

struct BlueprintRuntimeExecuteResult {
  BlueprintRuntimeExecuteResult() = default;
  // A result holding the state its step hands on, without first making the
  // empty map the default holds.
  explicit BlueprintRuntimeExecuteResult(Value nextState) : nextRuntimeState(std::move(nextState)) {}

  qint64 timeMs = 0;
  qint64 barIndex = -1;
  QString trigger;
  std::vector<BlueprintRuntimeOrderIntent> orderIntents;
  double estimatedPnlDelta = 0.0;
  double estimatedDrawdown = 0.0;
  double estimatedWinRate = 0.0;
  std::vector<BlueprintRuntimeDiagnostic> diagnostics;
  std::vector<BlueprintRuntimeNodeTrace> nodeTraces;
  Value nextRuntimeState = Value::map();

  // The keys in member order; "nextRuntimeState" only when asked for (the
  // backtest worker sends the state separately).
  Value toJson(bool includeRuntimeState = true) const;
  // Throws kw::Error when a number, list or map field has the wrong kind.
  static BlueprintRuntimeExecuteResult fromJson(const Value& object);
};

}  // namespace kw::runtime
