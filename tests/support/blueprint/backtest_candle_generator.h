#pragma once

// Seeded synthetic 15-minute candles for tests and benchmarks: a random walk
// with slow trend swings, the same for the same seed on every machine (its
// own generator, no standard distribution). seedState writes them into a
// runtime state the way the backtest host does before the first step.

#include "foundation/value.h"

#include <QString>

namespace kw {

struct BacktestCandles {
  IntSeries time;  // opening times, ms
  RealSeries open;
  RealSeries high;
  RealSeries low;
  RealSeries close;
  RealSeries volume;
  size_t size() const { return close.size(); }
};

class BacktestCandleGenerator {
 public:
  static constexpr qint64 kBarMs = 15 * 60000;
  static constexpr qint64 kYearBars = 35040;  // 365 days of 15-minute bars
  static constexpr qint64 kDefaultStartMs = 1704067200000;  // 2024-01-01T00:00Z

  static BacktestCandles generate(size_t count, quint64 seed, qint64 startMs = kDefaultStartMs,
                                  double startPrice = 40000.0);

  // "backtest.enabled", "backtest.interval" ("15m"), "backtest.primarySymbol"
  // and the symbol's series, closes under both "backtest.series" and
  // "backtest.close". The host sets "backtest.index" before each step.
  static void seedState(Value& state, const QString& symbol, const BacktestCandles& candles);
};

}  // namespace kw
