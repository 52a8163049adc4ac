#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <QHashFunctions>

#include <span>

namespace kw {

// A cheap stand-in for a candle list's content: the count, the first
// candle's time, low and high and the whole newest candle, so that a live
// change of the forming candle gives a new signature. Candles between the
// ends are not read.
struct CandleDataSignature {
  static size_t of(std::span<const KLineEntity> candles) {
    if (candles.empty()) return 0;
    const KLineEntity& first = candles.front();
    const KLineEntity& last = candles.back();
    const size_t ends = qHashMulti(0, qint64(candles.size()), first.timestamp, first.low, first.high);
    return qHashMulti(ends, last.timestamp, last.open, last.high, last.low, last.close, last.volume);
  }
};

}  // namespace kw
