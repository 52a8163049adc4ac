/*
 * Turns a replay progress report into a JSON value and back. The step results go through the two
 * list functions shared with the replay response, so both use one item form.
 */
#include "blueprint_app/services/backtest/blueprint_backtest_replay_progress.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_response.h"
#include "blueprint_core/services/runtime/runtime_record_json.h"

namespace kw {

namespace rj = runtime::record_json;

Value BlueprintBacktestReplayProgress::toJson() const {
  return Value::object({{QStringLiteral("processedBars"), processedBars},
                        {QStringLiteral("totalBars"), totalBars},
                        {QStringLiteral("runtimeStateDelta"), runtimeStateDelta},
                        {QStringLiteral("results"), backtestReplayResultsToJson(results)}});
}

// Starts from a default report and fills it field by field; if a read throws, no half-filled
// report reaches the caller.
BlueprintBacktestReplayProgress BlueprintBacktestReplayProgress::fromJson(const Value& object) {
  BlueprintBacktestReplayProgress out;
  out.processedBars = rj::readInt(object, QStringLiteral("processedBars"), 0);
  out.totalBars = rj::readInt(object, QStringLiteral("totalBars"), 0);
  out.runtimeStateDelta = rj::readMap(object, QStringLiteral("runtimeStateDelta"));
  // Takes the whole object, not the list, because the shared reader looks up "results" itself.
  out.results = backtestReplayResultsFromJson(object);
  return out;
}

}  // namespace kw
