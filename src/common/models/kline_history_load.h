#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <QtGlobal>

#include <map>
#include <vector>

namespace kw {

// A chart window's candle-history load. While a load runs, realtime candles
// wait here instead of going into a series that the load is about to
// replace; the board hands them over once the history is in place.
class KlineHistoryLoad {
 public:
  // Starts a load: a new generation, not loaded, nothing kept aside.
  quint64 begin();
  // The load of `generation` has finished. False, changing nothing, when a
  // later load has begun meanwhile.
  bool markLoaded(quint64 generation);
  bool loaded() const { return loaded_; }
  // The generation of the latest load begun; 0 before the first.
  quint64 generation() const { return generation_; }

  // Keeps a realtime candle aside; a later one with the same open time
  // replaces it.
  void putPending(const KLineEntity& candle) { pending_[candle.timestamp] = candle; }
  // The candles kept aside, oldest first; none are kept afterwards.
  std::vector<KLineEntity> takePending();
  size_t pendingCount() const { return pending_.size(); }

 private:
  quint64 generation_ = 0;
  bool loaded_ = false;
  std::map<qint64, KLineEntity> pending_;  // by open time
};

}  // namespace kw
