#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <QHashFunctions>

#include <vector>

namespace kw {

// The candle side of an indicator's cache key: the list's identity, its
// count and a signature of the newest candle (time, open, high, low, close,
// and the volume for kinds that read volume). A live change of the forming
// candle, an appended candle and a new list of the same length (another
// symbol) all give a new key; a rewrite of older candles in place does not.
// The kinds compare their own parameters beside it.
struct IndicatorCacheKey {
  KLineList list;
  qint64 count = -1;
  size_t signature = 0;

  static IndicatorCacheKey of(const KLineList& candles, bool withVolume) {
    if (!candles || candles->empty()) return {candles, 0, 0};
    const KLineEntity& last = candles->back();
    const size_t prices =
        qHashMulti(0, qint64(candles->size()), last.timestamp, last.open, last.high, last.low, last.close);
    return {candles, qint64(candles->size()), withVolume ? qHashMulti(prices, last.volume) : prices};
  }

  // The list is compared by pointer: lists are never changed once shared.
  bool operator==(const IndicatorCacheKey&) const = default;
};

// A kind's whole cache check: the candle key beside the parameters that
// shape its series.
class IndicatorCacheGate {
 public:
  // True when the candles or the parameters differ from those last passed
  // (the caller then recomputes), and they are taken as the new key.
  // Nothing is due for an absent or empty list.
  bool renew(const KLineList& candles, bool withVolume, std::vector<int> parameters) {
    if (!candles || candles->empty()) return false;
    IndicatorCacheKey key = IndicatorCacheKey::of(candles, withVolume);
    if (key == key_ && parameters == parameters_) return false;
    key_ = std::move(key);
    parameters_ = std::move(parameters);
    return true;
  }
  // The next renew is due whatever it is given.
  void invalidate() { key_.count = -1; }

 private:
  IndicatorCacheKey key_;
  std::vector<int> parameters_;
};

}  // namespace kw
