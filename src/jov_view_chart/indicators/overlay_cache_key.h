#pragma once

#include "jov_view_chart/core/candle_data_signature.h"
#include "jov_view_chart/core/k_line_entity.h"

namespace kw {

// The candle part of an overlay's cache key: the count, the candle
// signature and the list's identity, so that a live change of the newest
// candle, an appended candle and another list of the same length (another
// symbol's) all recompute. The renderer holds the list it keyed, so its
// address cannot come back for a different list meanwhile.
struct OverlayCacheKey {
  qint64 length = -1;
  size_t signature = 0;
  const void* list = nullptr;

  static OverlayCacheKey of(const KLineList& candles) {
    if (!candles) return {};
    return {qint64(candles->size()), CandleDataSignature::of(*candles), candles.get()};
  }
  bool operator==(const OverlayCacheKey&) const = default;
};

}  // namespace kw
