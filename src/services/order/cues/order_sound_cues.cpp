#include "services/order/cues/order_sound_cues.h"

#include "common/models/order_rows.h"

#include <tsl/ordered_map.h>

#include <cmath>

namespace kw {

namespace {

// Position key -> size, in first-seen order; a later row of a key wins.
tsl::ordered_map<QString, double, QStringHasher> sizesByKey(const ValueList& rows) {
  tsl::ordered_map<QString, double, QStringHasher> out;
  for (const Value& row : rows) {
    const QString key = OrderRows::positionKey(row);
    if (!key.isEmpty()) out[key] = std::abs(OrderRows::toDouble(row.value(QStringLiteral("qty"))));
  }
  return out;
}

}  // namespace

bool OrderSoundCues::shouldSkip(const QString& platform, OrderCueList list, bool hasItem, bool itemHasRecentCue) {
  if (list == OrderCueList::other) return false;
  const QString key = platform.trimmed().toUpper();
  const bool openOrders = list != OrderCueList::futuresPositions;
  if (key == QLatin1String("BINANCE")) return true;
  if (key == QLatin1String("OKX")) return list != OrderCueList::spotOpenOrders;
  if (key == QLatin1String("BITGET")) return openOrders;
  if (key == QLatin1String("BYBIT")) return openOrders && hasItem && itemHasRecentCue;
  return false;
}

bool OrderSoundCues::anyPositionShrank(const ValueList& previous, const ValueList& next) {
  const tsl::ordered_map<QString, double, QStringHasher> before = sizesByKey(previous);
  if (before.empty()) return false;
  const tsl::ordered_map<QString, double, QStringHasher> after = sizesByKey(next);
  for (const auto& [key, size] : before) {
    if (!(size > 0)) continue;
    const auto it = after.find(key);
    const double now = it == after.end() ? 0.0 : it->second;
    if (now + 0.00000001 < size) return true;
  }
  return false;
}

}  // namespace kw
