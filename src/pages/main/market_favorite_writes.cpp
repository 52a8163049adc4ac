#include "pages/main/market_favorite_writes.h"

namespace kw {

bool MarketFavoriteWrites::begin(const QString& mode, const QString& key, bool shownStarred) {
  Pending& pending = pending_[pendingKey(mode, key)];
  const bool starred = pending.writes > 0 ? pending.wanted : shownStarred;
  ++pending.writes;
  pending.wanted = !starred;
  return starred;
}

void MarketFavoriteWrites::end(const QString& mode, const QString& key, bool starred, bool written) {
  const auto it = pending_.find(pendingKey(mode, key));
  if (it == pending_.end()) return;
  if (!written) it->second.wanted = starred;
  if (--it->second.writes <= 0) pending_.erase(it);
}

}  // namespace kw
