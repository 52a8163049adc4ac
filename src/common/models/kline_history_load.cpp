#include "common/models/kline_history_load.h"

namespace kw {

quint64 KlineHistoryLoad::begin() {
  ++generation_;
  loaded_ = false;
  pending_.clear();
  return generation_;
}

bool KlineHistoryLoad::markLoaded(quint64 generation) {
  if (generation != generation_) return false;
  loaded_ = true;
  return true;
}

std::vector<KLineEntity> KlineHistoryLoad::takePending() {
  std::vector<KLineEntity> out;
  out.reserve(pending_.size());
  for (auto& [openTime, candle] : pending_) out.push_back(candle);
  pending_.clear();
  return out;
}

}  // namespace kw
