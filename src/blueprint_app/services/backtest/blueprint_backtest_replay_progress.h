#pragma once
// One progress report of a backtest replay: how far it is, the small state
// delta for the receiver and the step results kept since the last report.
#include "blueprint_core/services/runtime/blueprint_runtime_execute_result.h"
#include "foundation/value.h"

#include <vector>

namespace kw {

struct BlueprintBacktestReplayProgress {
  qint64 processedBars = 0;
  qint64 totalBars = 0;
  Value runtimeStateDelta = Value::map();
  std::vector<runtime::BlueprintRuntimeExecuteResult> results;

  // Results without "nextRuntimeState".
  Value toJson() const;
  // Missing or null keys take their defaults; a present value of another
  // kind throws kw::Error; result items that are not maps are skipped.
  static BlueprintBacktestReplayProgress fromJson(const Value& object);
};

}  // namespace kw
