#pragma once
// What a finished backtest replay answers: the final state (a delta when it
// reported progress) and the step results not yet reported.
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"
#include "foundation/value.h"

#include <vector>

namespace kw {

struct BlueprintBacktestReplayResponse {
  Value finalRuntimeState = Value::map();
  std::vector<runtime::BlueprintRuntimeExecuteResult> results;

  // Results without "nextRuntimeState".
  Value toJson() const;
  // Missing or null keys take their defaults; a present value of another
  // kind throws kw::Error; result items that are not maps are skipped.
  static BlueprintBacktestReplayResponse fromJson(const Value& object);
};

// The step results' list form and its reading, shared by the progress
// report and the response.
Value backtestReplayResultsToJson(const std::vector<runtime::BlueprintRuntimeExecuteResult>& results);
std::vector<runtime::BlueprintRuntimeExecuteResult> backtestReplayResultsFromJson(const Value& object);

}  // namespace kw
