/*
 * Turns a replay request into a JSON value and back, and makes the copy a worker thread is given.
 * Reading and copying are two routes to the same result: both end in normalizeTaken, which drops
 * the locales. The replay service therefore takes the locale from the original request and hands
 * it to the worker separately.
 */
#include "blueprint_app/services/backtest/blueprint_backtest_replay_request.h"

#include "blueprint_core/services/runtime/runtime_record_json.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "foundation/errors.h"

namespace kw {

namespace rj = runtime::record_json;

// A member added to the request must be written here and read in fromJson. copyForWorker picks it
// up by its whole-object copy, so forgetting the JSON side would make the two routes differ.
Value BlueprintBacktestReplayRequest::toJson() const {
  ValueList times;
  times.reserve(timeline.size());
  for (const qint64 t : timeline) times.emplace_back(t);
  return Value::object({{QStringLiteral("compiled"), compiled.toJson()},
                        {QStringLiteral("runtimeSeed"), runtimeSeed},
                        {QStringLiteral("timeline"), Value(std::move(times))},
                        {QStringLiteral("startIndex"), startIndex},
                        {QStringLiteral("replayBars"), replayBars},
                        {QStringLiteral("emitProgress"), emitProgress},
                        {QStringLiteral("progressChunkBars"), progressChunkBars},
                        {QStringLiteral("progressFrameDelayMs"), progressFrameDelayMs},
                        {QStringLiteral("enableDebugTrace"), enableDebugTrace},
                        {QStringLiteral("enableReplayControl"), enableReplayControl}});
}

BlueprintBacktestReplayRequest BlueprintBacktestReplayRequest::fromJson(const Value& object) {
  BlueprintBacktestReplayRequest out;
  out.compiled = CompiledBlueprint::fromJson(rj::readMap(object, QStringLiteral("compiled")));
  out.runtimeSeed = rj::readMap(object, QStringLiteral("runtimeSeed"));
  const Value timeline = object.value(QStringLiteral("timeline"));
  // An absent or null timeline leaves the series empty; a present value of another kind is refused
  // rather than skipped.
  if (!timeline.isNull()) {
    if (!timeline.isList()) throw Error(QStringLiteral("Replay request field \"timeline\" must be a list"));
    out.timeline.reserve(timeline.asList().size());
    for (const Value& item : timeline.asList()) {
      // Checked per item, so one text among the bar times fails the whole request instead of
      // shifting the bars after it.
      if (!item.isNumber()) throw Error(QStringLiteral("Replay request timeline items must be numbers"));
      out.timeline.push_back(runtime::toInt(item));
    }
  }
  out.startIndex = rj::readInt(object, QStringLiteral("startIndex"), 0);
  out.replayBars = rj::readInt(object, QStringLiteral("replayBars"), 0);
  out.emitProgress = rj::readStrictBool(object, QStringLiteral("emitProgress"));
  // Defaults to 1 and not 0, the same value as the member's initializer.
  out.progressChunkBars = rj::readInt(object, QStringLiteral("progressChunkBars"), 1);
  out.progressFrameDelayMs = rj::readInt(object, QStringLiteral("progressFrameDelayMs"), 0);
  out.enableDebugTrace = rj::readStrictBool(object, QStringLiteral("enableDebugTrace"));
  out.enableReplayControl = rj::readStrictBool(object, QStringLiteral("enableReplayControl"));
  out.normalizeTaken();
  return out;
}

// The replay service moves the timeline out before it calls this, so the member-wise copy does not
// duplicate the bar times there. It also catches what this throws and rethrows it on the worker,
// where it becomes the replay's error.
BlueprintBacktestReplayRequest BlueprintBacktestReplayRequest::copyForWorker() const {
  BlueprintBacktestReplayRequest out = *this;  // the numbers, flags and bar times
  out.compiled = compiled.copyForWorker();
  // Read by the function reading reads it by, in reading's order.
  out.runtimeSeed = rj::mapOf(runtimeSeed, QStringLiteral("runtimeSeed")).deepCopy();
  out.normalizeTaken();
  return out;
}

// Must stay the last step of both callers, since copyForWorker has by then copied the locales
// along with the other members.
void BlueprintBacktestReplayRequest::normalizeTaken() {
  locale.reset();
  fallbackLocale.reset();
}

}  // namespace kw
