#pragma once
// How often a running mount executes, and the candle-interval arithmetic
// its timers and restored bar events share.
#include <QString>

namespace kw {

class BlueprintLiveRuntimeManagerCadence {
 public:
  static constexpr qint64 kFirstExecutionDelayMs = 20'000;
  static constexpr qint64 kPaperMinMs = 5'000;
  static constexpr qint64 kPaperMaxMs = 60'000;
  static constexpr qint64 kLiveMinMs = 1'000;
  static constexpr qint64 kLiveMaxMs = 15'000;

  // "<count><unit>" with optional blanks between, units s m h d w M (30
  // days); a count below 1 counts as 1; anything else is one minute.
  static qint64 intervalToMilliseconds(const QString& interval);
  // The interval's length clamped to 5..60 s on paper and 1..15 s live.
  static qint64 executionCadenceMs(bool live, const QString& interval);
  // "1m" for blank text; "<count><unit>" without blanks, the unit lower
  // case except "M"; any other text lower-cased.
  static QString normalizeEventTimeframeForRestore(const QString& text);
};

}  // namespace kw
