#pragma once

#include "foundation/value.h"

#include <QString>

namespace kw {

// The lists whose changes may sound a cue.
enum class OrderCueList { futuresOpenOrders, spotOpenOrders, futuresPositions, other };

// Pure rules of the order lifecycle cues that exchange data confirms.
class OrderSoundCues {
 public:
  // Whether the order service stays silent for this exchange's list because
  // the exchange's own pushes or another path already sound the cue.
  // `itemHasRecentCue` counts only when an item row is given.
  static bool shouldSkip(const QString& platform, OrderCueList list, bool hasItem, bool itemHasRecentCue);
  // Whether a position of `previous` (by position key, sizes |qty|) is
  // smaller or gone in `next`.
  static bool anyPositionShrank(const ValueList& previous, const ValueList& next);
};

}  // namespace kw
