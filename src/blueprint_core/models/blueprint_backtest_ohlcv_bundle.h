#pragma once

// Candles of one symbol and timeframe for a whole backtest: the base bars,
// or base bars aggregated into longer ones. Built once per run and kept in
// the runtime state as a run-local object; never changed once built.

#include "foundation/value.h"

namespace kw {

class BacktestOhlcvBundle : public RunObject {
 public:
  QString typeName() const override { return QStringLiteral("BacktestOhlcvBundle"); }
  size_t size() const { return close.size(); }
  bool empty() const { return close.empty(); }

  // All of one length, oldest bar first.
  RealSeries open;
  RealSeries high;
  RealSeries low;
  RealSeries close;
  RealSeries volume;
  IntSeries openTimes;   // ms, ascending
  IntSeries closeTimes;  // ms, opening time + bar length
};

// A stand-in bar where no candles exist.
struct BacktestMockBar {
  double open = 0.0;
  double high = 0.0;
  double low = 0.0;
  double close = 0.0;
  bool operator==(const BacktestMockBar&) const = default;
};

}  // namespace kw
