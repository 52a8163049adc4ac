#pragma once
// What a backtest replay is asked to do: the plan, the state before the
// first bar, the bar times and which of them to replay, and how often to
// report. The locale is not part of the JSON: the worker reads its texts
// from the tables of this locale, fixed when the replay starts.
#include "blueprint_core/models/compiled_blueprint.h"
#include "common/i18n/translation.h"
#include "foundation/value.h"

#include <optional>

namespace kw {

struct BlueprintBacktestReplayRequest {
  CompiledBlueprint compiled;
  Value runtimeSeed = Value::map();
  IntSeries timeline;
  qint64 startIndex = 0;
  qint64 replayBars = 0;
  bool emitProgress = false;
  qint64 progressChunkBars = 1;
  qint64 progressFrameDelayMs = 0;
  bool enableDebugTrace = false;
  bool enableReplayControl = false;
  // Unset: the process-wide locale when the replay starts.
  std::optional<Locale> locale;
  std::optional<Locale> fallbackLocale;

  Value toJson() const;
  // Missing or null keys take their defaults; a present value of another
  // kind throws kw::Error.
  static BlueprintBacktestReplayRequest fromJson(const Value& object);
  // What fromJson(toJson()) gives, with no JSON between: every value taken
  // by deepCopy(), read by the same rules, throwing where that read throws.
  // The copy the worker is handed.
  BlueprintBacktestReplayRequest copyForWorker() const;

 private:
  // What reading makes of the members it took, from JSON or from another
  // request (copyForWorker): the locales, which the JSON does not carry,
  // unset.
  void normalizeTaken();
};

}  // namespace kw
