#pragma once

// The grid template's trading logic written out in plain doubles, bar by
// bar as a futures backtest steps it: the 240-bar close window, Bollinger
// bands (period 20, two population deviations) over it, the buy and
// take-profit levels, the flat-gated conditions with their rising-edge
// triggers, a 30 % sizing of the leveraged margin, next-open market fills
// with the taker fee, one net position and the realised statistics. Chart
// nodes are left out. The state is the seeded one, which names no backtest
// capital, margin or leverage: sizing works on 10000 / 10 leveraged ten
// times, equity on 10000. Tests and the bench compare the engine against it.

#include <cstdint>
#include <span>
#include <vector>

namespace kw::test {

struct GridReferenceSettings {
  int window = 240;            // candles the market node loads
  int period = 20;             // Bollinger period
  double entryPercent = 30.0;  // of the available capital
  double takerFeeBps = 5.0;
};

struct GridReferenceFill {
  std::int64_t bar = 0;  // the step that asked for it
  bool buy = true;
  double quantity = 0.0;
  double price = 0.0;
  double fee = 0.0;
  double realizedPnl = 0.0;  // net of the fee
};

struct GridReferenceStats {
  double realizedPnl = 0.0;
  double totalFees = 0.0;
  double equity = 0.0;
  double equityPeak = 0.0;
  double maxDrawdownPct = 0.0;
  double winTrades = 0.0;
  double lossTrades = 0.0;
  double positionQty = 0.0;
  double positionAvgPrice = 0.0;
};

struct GridReferenceResult {
  std::vector<GridReferenceFill> fills;
  GridReferenceStats stats;
};

// Steps bars 0 .. bars - 1 (all of `close` when bars is negative); `open`
// and `close` are the whole series, so the last step's order fills at its
// own bar's open.
GridReferenceResult runGridReference(std::span<const double> open, std::span<const double> close,
                                     std::int64_t bars = -1, const GridReferenceSettings& settings = {});

}  // namespace kw::test
