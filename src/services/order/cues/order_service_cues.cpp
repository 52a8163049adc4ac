// OrderService: the cues that exchange data confirms (a just-set TP/SL or
// amended price shown by a later snapshot, a position that shrank), each
// played once.
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "services/order/cues/order_sound_cues.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/order_trade_line_rows.h"
#include "services/system/audio_service.h"

#include <algorithm>
#include <functional>

namespace kw {

namespace {

// How long a pending cue may wait for its confirmation. The limit is inclusive: exactly 30,000 ms
// still counts as recent.
constexpr qint64 kPendingCueWindowMs = 30'000;

// The first field that is not null decides, even if its value is zero. A row without any of them
// gives 0, which consumePendingLimitAmendCueIfMatched rejects.
double limitPriceOf(const Value& row) {
  for (const char* key : {"price", "orderPrice", "orderPx", "ordPx", "px"}) {
    const Value value = row.value(literalKey(key));
    if (!value.isNull()) return OrderRows::toDouble(value);
  }
  return 0;
}

double legPrice(const Value& row, bool isTakeProfit) {
  return isTakeProfit ? OrderTradeLineRows::resolveInlineTakeProfitPrice(row)
                      : OrderTradeLineRows::resolveInlineStopLossPrice(row);
}

void playOpenPositionCue() {
  if (AudioService* audio = tryFind<AudioService>()) audio->playOpenPosition();
}

bool anyRecentPendingCue(const OrderService& service, const QString& accountKey, const ValueList& rows) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const Value& row) { return service.hasRecentPendingOpenOrderCue(accountKey, row); });
}

// One cue per replacement: the first row and leg (take profit, then stop
// loss) whose pending cue its price confirms.
void playFirstConfirmedTpSlCue(OrderService& service, const ValueList& rows,
                               const std::function<QString(bool, const Value&)>& cueKey) {
  for (const Value& row : rows) {
    for (const bool isTakeProfit : {true, false}) {
      // A match consumes that leg's pending cue. The remaining legs are not examined after it, so
      // their cues stay pending for a later snapshot.
      if (service.consumePendingTpSlCueIfMatched(cueKey(isTakeProfit, row), legPrice(row, isTakeProfit))) {
        playOpenPositionCue();
        return;
      }
    }
  }
}

}  // namespace

// Lists are recognised by address, so callers must pass the service's own list; a copy with the
// same rows would count as other.
OrderCueList OrderService::cueListOf(const ObservableList<Value>& target) const {
  if (&target == &futuresOpenOrders) return OrderCueList::futuresOpenOrders;
  if (&target == &spotOpenOrders) return OrderCueList::spotOpenOrders;
  if (&target == &futuresPositions) return OrderCueList::futuresPositions;
  return OrderCueList::other;
}

// False means the cue may play. The platform comes from the item if it names one, otherwise from
// the account; without an item there is also no row to test for a recent pending cue.
bool OrderService::shouldSkipWsAudioCue(const QString& accountKey, const ObservableList<Value>& target,
                                        const Value* item) {
  const OrderCueList list = cueListOf(target);
  if (list == OrderCueList::other || accountKey.isEmpty()) return false;
  QString platform = item ? OrderRows::text(item->value(QStringLiteral("platform"))) : QString();
  if (platform.isEmpty()) {
    if (const std::optional<Value> account = findAccount(accountKey)) {
      platform = OrderRows::text(account->value(QStringLiteral("platform")));
    }
  }
  const bool recent = item && hasRecentPendingOpenOrderCue(accountKey, *item);
  return OrderSoundCues::shouldSkip(platform, list, item != nullptr, recent);
}

// Covers an amended limit price as well as a take profit or stop loss set on the order. It only
// reads the marks: expired ones count as absent here but are not removed.
bool OrderService::hasRecentPendingOpenOrderCue(const QString& accountKey, const Value& row) const {
  if (accountKey.isEmpty()) return false;
  const qint64 now = clock().nowMs();
  const auto young = [&](const QHash<QString, qint64>& marks, const QString& key) {
    const auto it = marks.constFind(key);
    return it != marks.cend() && now - *it <= kPendingCueWindowMs;
  };
  if (young(pendingLimitAmendCueAtMs_, OrderRows::openOrderKey(accountKey, row))) return true;
  return young(pendingTpSlCueAtMs_, OrderRows::pendingOrderCueKey(accountKey, true, row)) ||
         young(pendingTpSlCueAtMs_, OrderRows::pendingOrderCueKey(accountKey, false, row));
}

// Returns true once per pending cue. Zero is a valid price here, unlike for limit amends, so a
// remembered 0 is confirmed by a row showing 0; negative prices are refused on either side.
bool OrderService::consumePendingTpSlCueIfMatched(const QString& key, double price) {
  if (key.isEmpty() || price < 0) return false;
  const auto remembered = pendingTpSlCuePrice_.constFind(key);
  const auto at = pendingTpSlCueAtMs_.constFind(key);
  if (remembered == pendingTpSlCuePrice_.cend() || at == pendingTpSlCueAtMs_.cend() || *remembered < 0) return false;
  // Suppose 65000 was remembered at second 0. A row with 64000 at second 5 leaves the cue waiting,
  // 65000 at second 12 consumes it and returns true, and any valid price at second 31 drops it
  // silently. The age is read before the removals below, which invalidate the iterators.
  const bool fresh = clock().nowMs() - *at <= kPendingCueWindowMs;
  // A fresh cue that this price does not confirm waits for a later row.
  if (fresh && !OrderRows::isNearDouble(price, *remembered)) return false;
  pendingTpSlCuePrice_.remove(key);
  pendingTpSlCueAtMs_.remove(key);
  return fresh;
}

// Needs the cue mark, the amended price and that price's own time entry together; if one is
// missing nothing is consumed. Writing the test as !(price > 0) also turns away NaN.
bool OrderService::consumePendingLimitAmendCueIfMatched(const QString& key, double price) {
  if (key.isEmpty() || !(price > 0)) return false;
  const auto mark = pendingLimitAmendCueAtMs_.constFind(key);
  const auto amended = amendedOpenOrderPrice_.constFind(key);
  if (mark == pendingLimitAmendCueAtMs_.cend() || amended == amendedOpenOrderPrice_.cend() ||
      !amendedOpenOrderPriceAtMs_.contains(key) || !(*amended > 0)) {
    return false;
  }
  if (clock().nowMs() - *mark <= kPendingCueWindowMs) {
    if (!OrderRows::isNearDouble(price, *amended)) return false;
    // The display overlay outlives its cue.
    pendingLimitAmendCueAtMs_.remove(key);
    return true;
  }
  // Too late to sound: the mark is dropped whatever the price, so it cannot be confirmed by a
  // later row.
  pendingLimitAmendCueAtMs_.remove(key);
  return false;
}

// Must run while the target still holds the old rows, because the close cue compares them with the
// incoming ones. That cue comes before the early return since it does not depend on any pending
// mark.
void OrderService::playReplacementCues(const ObservableList<Value>& target, const QString& accountKey,
                                       const ValueList& rows) {
  maybePlayFuturesPositionCloseCue(accountKey, rows, target);
  // Nothing pending: no keys to build for every row of a snapshot.
  if (pendingLimitAmendCueAtMs_.isEmpty() && pendingTpSlCueAtMs_.isEmpty()) return;
  if (isOpenOrderList(target)) {
    maybePlayPendingLimitAmendCueFromOpenOrders(accountKey, rows, target);
    maybePlayPendingTpSlCueFromOpenOrders(accountKey, rows, target);
  } else if (&target == &futuresPositions) {
    maybePlayPendingTpSlCueFromPositions(accountKey, rows, target);
  }
}

void OrderService::maybePlayFuturesPositionCloseCue(const QString& accountKey, const ValueList& rows,
                                                    const ObservableList<Value>& target) {
  if (&target != &futuresPositions || accountKey.isEmpty() || shouldSkipWsAudioCue(accountKey, target)) return;
  ValueList before = currentAccountOrders(target, accountKey);
  // A close asked for from here (a strategy's step, the user) was sounded
  // when it was accepted: one cue per close.
  if (!recentPositionCloseAtMs_.isEmpty()) {
    // Taking these rows out of the old side only is enough: a position missing from "before"
    // cannot appear to have shrunk or vanished in the new rows.
    before.erase(std::remove_if(before.begin(), before.end(), [&](const Value& row) { return shouldSuppressRecentClosedFuturesPosition(accountKey, row); }), before.end());
  }
  if (!OrderSoundCues::anyPositionShrank(before, rows)) return;
  if (AudioService* audio = tryFind<AudioService>()) audio->playClosePosition();
}

// Has no anyRecentPendingCue check like the two open-order variants, because that helper looks up
// order keys while the cues here are stored under position keys.
void OrderService::maybePlayPendingTpSlCueFromPositions(const QString& accountKey, const ValueList& rows,
                                                        const ObservableList<Value>& target) {
  if (accountKey.isEmpty() || rows.empty() || shouldSkipWsAudioCue(accountKey, target)) return;
  playFirstConfirmedTpSlCue(*this, rows, [&](bool isTakeProfit, const Value& row) {
    return OrderRows::pendingPositionCueKey(accountKey, isTakeProfit, row);
  });
}

void OrderService::maybePlayPendingTpSlCueFromOpenOrders(const QString& accountKey, const ValueList& rows,
                                                         const ObservableList<Value>& target) {
  if (accountKey.isEmpty() || rows.empty() || shouldSkipWsAudioCue(accountKey, target)) return;
  // Cheap way out when no row has a recent mark of either kind. Expired marks are therefore not
  // cleared by this path alone; that happens when a consume call reaches them.
  if (!anyRecentPendingCue(*this, accountKey, rows)) return;
  playFirstConfirmedTpSlCue(*this, rows, [&](bool isTakeProfit, const Value& row) {
    return OrderRows::pendingOrderCueKey(accountKey, isTakeProfit, row);
  });
}

void OrderService::maybePlayPendingLimitAmendCueFromOpenOrders(const QString& accountKey, const ValueList& rows,
                                                               const ObservableList<Value>& target) {
  if (accountKey.isEmpty() || rows.empty() || shouldSkipWsAudioCue(accountKey, target)) return;
  if (!anyRecentPendingCue(*this, accountKey, rows)) return;
  for (const Value& row : rows) {
    // A local optimistic row is no exchange confirmation.
    if (OrderRows::isTrue(row.value(QStringLiteral("__localOptimisticAmend")))) continue;
    // Stops at the first confirmed amend, so one snapshot gives at most one sound here; other
    // pending amends wait for a later one.
    if (consumePendingLimitAmendCueIfMatched(OrderRows::openOrderKey(accountKey, row), limitPriceOf(row))) {
      playOpenPositionCue();
      return;
    }
  }
}

}  // namespace kw
