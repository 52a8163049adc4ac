/*
 * Converts a finished replay's answer, and the list of step results it shares with progress
 * reports, to JSON values and back. A change to the list functions therefore alters both messages.
 */
#include "blueprint_app/services/backtest/blueprint_backtest_replay_response.h"

#include "blueprint_core/services/runtime/runtime_record_json.h"

namespace kw {

namespace rj = runtime::record_json;

Value backtestReplayResultsToJson(const std::vector<runtime::BlueprintRuntimeExecuteResult>& results) {
  ValueList out;
  out.reserve(results.size());
  // The false argument leaves each step's next runtime state out of its JSON, so results read back
  // from this list don't carry it.
  for (const auto& result : results) out.push_back(result.toJson(false));
  return Value(std::move(out));
}

// Expects the object that holds "results", not the list itself, and keeps the order of the items
// it reads.
std::vector<runtime::BlueprintRuntimeExecuteResult> backtestReplayResultsFromJson(const Value& object) {
  std::vector<runtime::BlueprintRuntimeExecuteResult> out;
  for (const Value& item : rj::readObjectList(object, QStringLiteral("results")))
    out.push_back(runtime::BlueprintRuntimeExecuteResult::fromJson(item));
  return out;
}

Value BlueprintBacktestReplayResponse::toJson() const {
  return Value::object({{QStringLiteral("finalRuntimeState"), finalRuntimeState},
                        {QStringLiteral("results"), backtestReplayResultsToJson(results)}});
}

// The state is read before the results, so when both are malformed the error concerns the state.
BlueprintBacktestReplayResponse BlueprintBacktestReplayResponse::fromJson(const Value& object) {
  BlueprintBacktestReplayResponse out;
  out.finalRuntimeState = rj::readMap(object, QStringLiteral("finalRuntimeState"));
  out.results = backtestReplayResultsFromJson(object);
  return out;
}

}  // namespace kw
