#pragma once

#include "foundation/errors.h"
#include "foundation/value.h"

#include <QtGlobal>

#include <vector>

namespace kw {

// One symbol's candles as five parallel lists, oldest first.
struct BacktestSeriesBuffers {
  std::vector<double> opens;
  std::vector<double> highs;
  std::vector<double> lows;
  std::vector<double> closes;
  std::vector<qint64> timeline;  // open times (ms), ascending
};

// A series a replay loads for one symbol; `fromCache` when no fetch was
// needed.
struct BacktestSymbolSeriesData : BacktestSeriesBuffers {
  bool fromCache = false;
};

// What a replay starts from: the engine's first state and the bars it
// replays of the aligned series.
struct PreparedBacktestData {
  Value runtimeSeed;
  int replayBars = 0;
  int startIndex = 0;
  std::vector<qint64> timeline;  // the primary symbol's aligned open times
  int symbolCount = 0;
  int cacheHitCount = 0;
  int networkFetchCount = 0;
};

// A replay found no usable candles; the text is for the user.
class BlueprintReplayDataUnavailableException : public Error {
 public:
  using Error::Error;
};

}  // namespace kw
