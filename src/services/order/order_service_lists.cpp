// OrderService: the one writer of the seven lists and the single-row entry
// points of pushed events.
#include "common/utils/general_utils.h"
#include "foundation/diagnostics.h"
#include "foundation/literal_key.h"
#include "foundation/scheduler.h"
#include "services/platform/rows/order_identity.h"
#include "common/models/order_row_keys.h"
#include "common/models/order_rows.h"
#include "services/order/order_service.h"
#include "services/platform/rows/order_trade_enrichment.h"

#include <algorithm>
#include <functional>

namespace kw {

namespace {

// For this long after a mark, boundary included, shouldSuppressRecentOpenOrder drops a matching
// row whatever its stamp says. With a mark at 100,000 ms a row is dropped outright up to 112,000;
// from 112,001 on only the exchange stamps decide.
constexpr qint64 kSuppressionWindowMs = 12'000;
// How long a row made on this machine may stand without the exchange confirming it. The age must
// be strictly below it: 19,999 ms is still kept, 20,000 is not. Futures and spot preservation
// share the value.
constexpr qint64 kLocalRowWindowMs = 20'000;

using order_keys::kAccountKey;

// The order of `keys` is their priority. Only null moves the search on, so any other value under
// an earlier key hides the later keys.
Value firstPresent(const Value& row, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const Value value = row.value(literalKey(key));
    if (!value.isNull()) return value;
  }
  return {};
}

// The time of a local row's own stamp, read as a row time.
qint64 localStampTime(const Value& row, std::initializer_list<const char*> keys) {
  // The stamp is wrapped in a map with the single field "time", so resolveTimeValue applies its
  // usual conversion but cannot pick up another time field of the row.
  return OrderRows::resolveTimeValue(Value::object({{QStringLiteral("time"), firstPresent(row, keys)}}));
}

// The key is chosen before the conversion, so a present price of 0 is returned as 0 and
// "orderPrice" is not tried. Callers read a result that is not above zero as unknown.
double firstNumber(const Value& row, std::initializer_list<const char*> keys) {
  return OrderRows::toDouble(firstPresent(row, keys));
}

// Rows with their time read once, sorted newest first; equal times keep
// their order.
struct TimedRow {
  qint64 time;
  Value row;
};

std::vector<TimedRow> timed(const ValueList& rows) {
  std::vector<TimedRow> out;
  out.reserve(rows.size());
  for (const Value& row : rows) out.push_back({OrderRows::resolveTimeValue(row), row});
  return out;
}

// Strictly greater, as the sort requires. Two equal times are not newer in either direction, which
// lets stable_sort keep their order and lets is_sorted accept equal neighbours.
bool isNewer(const TimedRow& a, const TimedRow& b) { return a.time > b.time; }

void sortNewestFirst(std::vector<TimedRow>& rows) {
  if (rows.size() < 2) return;
  std::stable_sort(rows.begin(), rows.end(), isNewer);
}

// Moves the rows out, so the vector passed in must not be read for its rows afterwards.
ValueList rowsOf(std::vector<TimedRow>&& rows) {
  ValueList out;
  out.reserve(rows.size());
  for (TimedRow& row : rows) out.push_back(std::move(row.row));
  return out;
}

// The rows of `first` and then `second` sorted newest first, equal times in
// that order. `second` is sorted; `first`, the list's other rows, is too
// unless another writer changed the list, and then takes the full sort.
ValueList mergeNewestFirst(std::vector<TimedRow>&& first, std::vector<TimedRow>&& second) {
  // Times 9, 5, 5 pass this test and 5, 9 do not. The linear merge below is only right for two
  // sorted inputs.
  if (!std::is_sorted(first.begin(), first.end(), isNewer)) {
    // Appending `second` behind `first` before a stable sort gives equal times the same order as
    // the merge below.
    first.insert(first.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
    sortNewestFirst(first);
    return rowsOf(std::move(first));
  }
  ValueList out;
  out.reserve(first.size() + second.size());
  // On a tie the element of `first` is taken, because *b is not newer than *a. Times 9, 5 and 7, 5
  // come out as 9, 7, then the 5 of `first`, then the 5 of `second`.
  auto a = first.begin();
  auto b = second.begin();
  while (a != first.end() && b != second.end()) out.push_back(std::move(isNewer(*b, *a) ? b++->row : a++->row));
  for (; a != first.end(); ++a) out.push_back(std::move(a->row));
  for (; b != second.end(); ++b) out.push_back(std::move(b->row));
  return out;
}

// The list's rows of the account, shared with the list: the writers below
// replace rows, never write into one.
ValueList accountRows(const ObservableList<Value>& list, const QString& accountKey) {
  // The vector is the caller's own: erasing from it or replacing an element leaves the list as it
  // was until replaceByAccount writes the result back.
  ValueList out;
  for (const Value& row : list.items()) {
    if (OrderRows::isOfAccount(row, accountKey)) out.push_back(row);
  }
  return out;
}

bool isOrderList(const Value& row) {
  const Value grouped = row.value(QStringLiteral("groupedOrders"));
  // One sign is enough, because rows from different sources carry different ones. An empty
  // "groupedOrders" list does not count as a sign.
  return OrderRows::isTrue(row.value(QStringLiteral("binanceSpotOrderList"))) || (grouped.isList() && grouped.size() > 0) ||
         OrderRows::text(row.value(QStringLiteral("groupKey"))).startsWith(QLatin1String("binance:spot:list:")) ||
         !OrderTradeEnrichment::isBlankObject(row.value(QStringLiteral("orderListId"))) ||
         !OrderTradeEnrichment::isBlankObject(row.value(QStringLiteral("listClientOrderId")));
}

// A merged row keeps a local marker only while the exchange's row still
// carries it.
void dropLocalMarkersUnlessCarried(Value& merged, const Value& incoming) {
  // A marker left behind would keep the row counted as local: isOlderThanListed would let older
  // pushes through, and the futures preservation could hold the row after the exchange had dropped
  // it.
  if (!OrderRows::isTrue(incoming.value(QStringLiteral("__localOptimisticAmend")))) merged.remove(QStringLiteral("__localOptimisticAmend"));
  if (!OrderRows::isTrue(incoming.value(QStringLiteral("__localOptimisticSubmit")))) {
    // The marker and its stamp go together. isRecentFuturesOpenOrderSystemRow reads the submit
    // stamp before the other times, so a leftover one would decide the age of a row that still
    // qualifies through another flag.
    merged.remove(QStringLiteral("__localOptimisticSubmit"));
    merged.remove(QStringLiteral("__localOptimisticSubmitAt"));
  }
}

// A pushed row the exchange stamped before the listed row of its order is
// older news: a late "NEW" must not undo a fill already shown. A local row's
// stamp is this machine's clock and decides nothing.
bool isOlderThanListed(const Value& listed, const Value& incoming) {
  if (OrderRows::isTrue(listed.get(order_keys::kLocalOptimisticSubmit)) ||
      OrderRows::isTrue(listed.get(order_keys::kLocalOptimisticAmend))) {
    return false;
  }
  // Without a stamp the pushed row is accepted, and so is an equal one. Against a listed time of
  // 1,000 a push stamped 900 is dropped, while 1,000 and 1,001 go through.
  const qint64 stamped = OrderRows::updateTimeValue(incoming);
  return stamped > 0 && OrderRows::updateTimeValue(listed) > stamped;
}

// The row of `rows` that stands for the same order as `row`: the same order
// key, else the exchange's own identity test.
ValueList::iterator findOrderSlot(ValueList& rows, const Value& row) {
  // The key is tried against the whole vector first, so an exact match further down wins over a
  // looser identity match nearer the top. The iterator points into `rows`, and callers assign or
  // erase through it.
  const QString key = OrderRows::resolveOrderKey(row);
  const auto sameKey = std::find_if(rows.begin(), rows.end(),
                                    [&](const Value& existing) { return OrderRows::hasOrderKey(existing, key); });
  if (sameKey != rows.end()) return sameKey;
  // The platform of the searched row picks the looser test. For platforms other than the three
  // below the order key alone decides, and no match means end().
  const QString platform = OrderRows::upperText(row.value(QStringLiteral("platform")));
  std::function<bool(const Value&)> same;
  if (platform == QLatin1String("HTX")) {
    same = [&](const Value& e) {
      return OrderIdentity::isSameHtxOrderIdentity(e, row) || OrderIdentity::isSameHtxOrderByWeakSignature(e, row);
    };
  } else if (platform == QLatin1String("OKX")) {
    same = [&](const Value& e) { return OrderIdentity::isSameOkxOrderIdentity(e, row); };
  } else if (platform == QLatin1String("BITGET")) {
    same = [&](const Value& e) { return OrderIdentity::isSameBitgetOptimisticAmendSlot(e, row); };
  } else {
    return rows.end();
  }
  return std::find_if(rows.begin(), rows.end(), same);
}

}  // namespace

ValueList OrderService::wsDecorateOrders(const ValueList& rows, const QString& accountKey, const QString& accountLabel,
                                         const QString& platform) {
  return OrderRows::decorateOrders(rows, accountKey, accountLabel, platform);
}

// Makes `rows` the account's complete content in `target`: a listed row missing from it disappears
// unless a preservation step brings it back. Returns the rows as written, newest first, which can
// be fewer or more than were handed in. `changedOnly` is the index in `rows` of the one row that
// differs from the list, and limits the HTX pass to that row.
ValueList OrderService::replaceByAccount(ObservableList<Value>& target, const QString& accountKey,
                                         const ValueList& rows, std::optional<size_t> changedOnly) {
  // An empty key would replace every account's rows with one account's.
  if (accountKey.isEmpty()) {
    debugPrint(QStringLiteral("[OrderService][replace-refused] reason=empty-account-key rows=") +
               QString::number(rows.size()));
    return {};
  }
  // The list read once: the account's rows for the passes below, the
  // others' with their times. Published rows are never changed in place, so
  // the other accounts' rows are shared rather than copied.
  ValueList listed;
  std::vector<TimedRow> others;
  others.reserve(target.size());
  for (const Value& row : target.items()) {
    if (OrderRows::isOfAccount(row, accountKey)) {
      listed.push_back(row);
    } else {
      others.push_back({OrderRows::resolveTimeValue(row), row});
    }
  }
  // The rows are shared, not copied: every step below that changes a row
  // puts a new map in its place.
  ValueList next;
  next.reserve(rows.size());
  // The changed row's index in `next`, which differs from its index in `rows` once a non-map entry
  // has been skipped. With a null at 0 and maps at 1 and 2, a `changedOnly` of 2 becomes 1. It
  // stays unset if the changed entry is itself no map.
  std::optional<size_t> changedAt;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Value& row = rows[i];
    if (!row.isMap()) continue;
    if (changedOnly == i) changedAt = next.size();
    // A row handed in without its account would never be replaced again.
    if (OrderRows::text(row.get(kAccountKey)).isEmpty()) {
      Value copy = row.shallowCopy();
      copy.insert(kAccountKey, accountKey);
      next.push_back(std::move(copy));
    } else {
      next.push_back(row);
    }
  }
  // Lists are told apart by address, so `target` has to be the service's own member. A copy with
  // the same rows would miss every step meant for that list.
  if (&target == &futuresOpenOrders) {
    if (changedOnly) {
      // `changedAt` is an index into `next` as just built, so this comes before any step that may
      // remove rows and shift it.
      if (changedAt) OrderIdentity::collapseHtxRowInPlace(next, *changedAt);
    } else {
      OrderIdentity::deduplicateHtxOrdersInPlace(next);
    }
    OrderIdentity::deduplicateOkxOrdersInPlace(next);
  } else if (&target == &spotOpenOrders) {
    next = OrderIdentity::deduplicateBinanceSpotTriggerOpenOrders(next);
    OrderIdentity::deduplicateOkxOrdersInPlace(next);
  } else if (&target == &futuresPositions) {
    next = deduplicateFuturesPositionRows(next);
  }
  if (isOpenOrderList(target) && hasRecentOpenOrderOverlays()) {
    // The overlays write into the row: each one gets its own map first.
    for (Value& row : next) {
      row = row.shallowCopy();
      overlayRecentOpenOrderPrices(accountKey, row);
    }
  }
  // Runs before the suppression and preservation below, so it is given the incoming orders
  // including those the list will not show, and without the local rows added later.
  if (&target == &futuresOpenOrders) entryTpSlHoldsSeeOpenOrders(accountKey, next);
  if (isOpenOrderList(target)) {
    next.erase(std::remove_if(next.begin(), next.end(), [&](const Value& row) { return shouldSuppressRecentOpenOrder(accountKey, row, target); }), next.end());
  }
  // The preservation steps come after the suppression and compare against what is left. Rows they
  // add do not pass the erase above, which is why this one makes the suppression check itself.
  preserveRecentFuturesOpenOrderSystemRows(accountKey, next, listed, target);
  // Closed positions are filtered before optimistic ones are put back, so the rows added by the
  // next step do not go through this filter.
  filterRecentClosedFuturesPositions(accountKey, next, target);
  preserveRecentOptimisticFuturesPositions(accountKey, next, listed, target);
  if (&target == &futuresPositions) carryKnownFuturesLeverage(next, listed);
  // Acts only on an empty `next`, so it has to follow the erase: a snapshot whose single row was
  // suppressed counts as empty here too.
  preserveSpotRowsDuringTransientEmpty(accountKey, next, listed, target);
  // Sorted last, because the steps above append rows at the end without regard to time.
  std::vector<TimedRow> own = timed(next);
  sortNewestFirst(own);

  // Taken before `own` is moved into the list. The returned rows are shared with the published
  // ones, so callers read them and do not write into them.
  ValueList stored;
  stored.reserve(own.size());
  for (const TimedRow& row : own) stored.push_back(row.row);
  // Before the write: the close cue compares with the rows still listed.
  playReplacementCues(target, accountKey, stored);
  // At equal times the other accounts' rows come before this account's.
  target.assign(mergeNewestFirst(std::move(others), std::move(own)));
  return stored;
}

void OrderService::wsReplaceByAccount(ObservableList<Value>& target, const QString& accountKey, const ValueList& rows) {
  // Noted before the write and for an empty push as well, since an empty position list is also
  // news from the socket.
  if (&target == &futuresPositions && !accountKey.isEmpty()) latestWsPositionAtMs_.insert(accountKey, clock().nowMs());
  // Events are built from what was written, not from what was pushed: a suppressed row sends none,
  // and a preserved local row does.
  const ValueList stored = replaceByAccount(target, accountKey, rows);
  if (&target == &futuresHistoryPositions) return;
  // Lists not named below go out as snapshots. One event is sent per stored row, so a write that
  // leaves the account empty sends none.
  OrderServiceRuntimeEventKind kind = OrderServiceRuntimeEventKind::orderSnapshot;
  if (&target == &futuresPositions) kind = OrderServiceRuntimeEventKind::positionUpdate;
  if (&target == &spotHistoryTrades) kind = OrderServiceRuntimeEventKind::tradeUpdate;
  const OrderMarketType market = isSpotList(target) ? OrderMarketType::spot : OrderMarketType::futures;
  for (const Value& row : stored) {
    emitRuntimeEvent(accountKey, kind, market, row, OrderRows::text(row.value(QStringLiteral("platform"))));
  }
}

// Lays a snapshot over the listed rows instead of replacing them: an order the snapshot lacks
// stays listed, apart from legs held by a grouped row and whatever replaceByAccount filters out.
void OrderService::mergeRecentWsOpenOrdersByAccount(ObservableList<Value>& target, const QString& accountKey,
                                                    const ValueList& snapshot) {
  ValueList current = accountRows(target, accountKey);
  if (current.empty()) {
    replaceByAccount(target, accountKey, snapshot);
    return;
  }
  // An order list the snapshot brings as one row holds its legs: a leg kept
  // from a push as a row of its own would show the same order twice.
  ValueList heldLegs;
  for (const Value& incoming : snapshot) {
    const Value& legs = incoming.get(QStringLiteral("groupedOrders"));
    if (legs.isList()) heldLegs.insert(heldLegs.end(), legs.asList().begin(), legs.asList().end());
  }
  if (!heldLegs.empty()) {
    // A copy, because findOrderSlot takes a mutable list.
    ValueList snapshotRows = snapshot;
    // A listed row goes only if it matches a held leg and has no row of its own in the snapshot.
    // With the second match it stays and is merged below.
    current.erase(std::remove_if(current.begin(), current.end(),
                                 [&](const Value& listed) {
                                   return findOrderSlot(heldLegs, listed) != heldLegs.end() &&
                                          findOrderSlot(snapshotRows, listed) == snapshotRows.end();
                                 }),
                  current.end());
  }
  for (const Value& incoming : snapshot) {
    // Checked before the merge, so that the fields of a suppressed row do not get into the listed
    // row.
    if (!incoming.isMap() || shouldSuppressRecentOpenOrder(accountKey, incoming, target)) continue;
    const Value row = incoming.shallowCopy();
    const auto slot = findOrderSlot(current, row);
    if (slot == current.end()) {
      // Appended rows take part in the search for the following ones, so two snapshot rows of one
      // order end up merged.
      current.push_back(row);
      continue;
    }
    Value merged = OrderTradeEnrichment::mergeOrderRowsPreferRich(*slot, row);
    dropLocalMarkersUnlessCarried(merged, row);
    *slot = std::move(merged);
  }
  if (&target == &futuresOpenOrders) OrderIdentity::deduplicateHtxOrdersInPlace(current);
  replaceByAccount(target, accountKey, current);
}

bool OrderService::shouldSuppressRecentOpenOrder(const QString& accountKey, const Value& row,
                                                 const ObservableList<Value>& target) {
  if (!isOpenOrderList(target) || accountKey.isEmpty() || recentSuppressedOpenOrders_.isEmpty()) return false;
  // A row flagged for a trade line resubmit stays visible although its order was just marked as
  // cancelled or removed.
  if (OrderRows::isTrue(row.get(order_keys::kPreserveDuringTradeLineResubmit))) return false;
  const qint64 now = clock().nowMs();
  const std::optional<OrderLifecycleMarks::Mark> mark =
      recentSuppressedOpenOrders_.find(OrderRows::lifecycleKeys(accountKey, row), now);
  if (!mark) return false;
  if (now - mark->atMs <= kSuppressionWindowMs) return true;
  // Past the window, a row is still dropped if the exchange stamped it no later than the mark.
  // With a mark of 5,000 a row stamped 5,000 is dropped and one stamped 5,001 is shown. If either
  // stamp is missing the row is shown.
  const qint64 stamped = OrderRows::updateTimeValue(row);
  return mark->exchangeMs > 0 && stamped > 0 && stamped <= mark->exchangeMs;
}

bool OrderService::isRecentFuturesOpenOrderSystemRow(const Value& row, qint64 nowMs) {
  if (!OrderRows::isTrue(row.get(order_keys::kLocalOptimisticSubmit)) &&
      !OrderRows::isTrue(row.get(order_keys::kLocalOptimisticAmend)) &&
      !OrderRows::isTrue(row.get(order_keys::kIsPendingModify))) {
    return false;
  }
  // The most specific stamp wins: submit, then amend, then the row's general times. A row with
  // none of them gives no usable time and is not preserved.
  const qint64 t = localStampTime(row, {"__localOptimisticSubmitAt", "__localOptimisticAmendAt", "updateTime", "time"});
  return t >= 1 && nowMs - t < kLocalRowWindowMs;
}

// Two ways lead to a match: a shared key or exchange identity settles it at once; otherwise the
// rows match unless a field contradicts. Apart from the symbol and the conditional flags, a field
// contradicts only when both rows have it, since a local row may lack what the exchange fills in.
bool OrderService::isSameFuturesOpenOrderSystemSlot(const Value& a, const Value& b) {
  const QString keyA = OrderRows::resolveOrderKey(a);
  const QString keyB = OrderRows::resolveOrderKey(b);
  if (!keyA.isEmpty() && keyA == keyB) return true;
  if (OrderIdentity::isSameExchangeOrder(a, b)) return true;
  const QString platformA = OrderRows::upperText(a.value(QStringLiteral("platform")));
  const QString platformB = OrderRows::upperText(b.value(QStringLiteral("platform")));
  if (!platformA.isEmpty() && !platformB.isEmpty() && platformA != platformB) return false;
  const auto symbolOf = [](const Value& row) {
    const Value raw = firstPresent(row, {"symbol", "rawSymbol"});
    return GeneralUtils::normalizeSymbolPair(OrderRows::text(raw)).toUpper();
  };
  const QString symbolA = symbolOf(a);
  // The symbol is the one field that must be present and equal; without it two sparse rows of
  // different markets would match.
  if (symbolA.isEmpty() || symbolA != symbolOf(b)) return false;
  for (const char* key : {"side", "positionSide"}) {
    const QString sideA = OrderRows::upperText(a.value(literalKey(key)));
    const QString sideB = OrderRows::upperText(b.value(literalKey(key)));
    if (!sideA.isEmpty() && !sideB.isEmpty() && sideA != sideB) return false;
  }
  const auto conditional = [](const Value& row) {
    return OrderRows::isTrue(row.value(QStringLiteral("isAlgo"))) || OrderRows::isTrue(row.value(QStringLiteral("isPlan")));
  };
  // Unlike the fields around it, a missing flag counts here: a row with neither flag is a plain
  // order and does not match a conditional one.
  if (conditional(a) != conditional(b)) return false;
  // Each group lists the names one quantity goes by, the first present name winning. Quantities 0
  // and 5 do not contradict, as 0 means unknown; 2 and 5 do.
  const std::initializer_list<const char*> numbers[] = {
      {"baseQty", "qty"}, {"price", "orderPrice", "ordPx"}, {"stopPrice", "triggerPrice", "triggerPx"}};
  for (const auto& keys : numbers) {
    const double x = firstNumber(a, keys);
    const double y = firstNumber(b, keys);
    if (x > 0 && y > 0 && !OrderRows::isNearDouble(x, y)) return false;
  }
  const QString typeA = OrderRows::upperText(firstPresent(a, {"type", "orderType"}));
  const QString typeB = OrderRows::upperText(firstPresent(b, {"type", "orderType"}));
  return typeA.isEmpty() || typeB.isEmpty() || typeA == typeB;
}

void OrderService::preserveRecentFuturesOpenOrderSystemRows(const QString& accountKey, ValueList& rows,
                                                            const ValueList& listed,
                                                            const ObservableList<Value>& target) {
  if (&target != &futuresOpenOrders || accountKey.trimmed().isEmpty()) return;
  const qint64 now = clock().nowMs();
  // Taken before rows are appended, so the log tells the incoming count apart from the preserved
  // one.
  const size_t incoming = rows.size();
  size_t kept = 0;
  for (const Value& current : listed) {
    if (!isRecentFuturesOpenOrderSystemRow(current, now)) continue;
    // `rows` has already been through the suppression, so without this check an order just
    // cancelled would come back from the old list.
    if (shouldSuppressRecentOpenOrder(accountKey, current, target)) continue;
    // `rows` grows during the loop, so the test also sees rows kept earlier: of two listed rows
    // for the same slot only the first is kept.
    const bool inSnapshot = std::any_of(rows.begin(), rows.end(),
                                        [&](const Value& row) { return isSameFuturesOpenOrderSystemSlot(current, row); });
    if (inSnapshot) continue;
    rows.push_back(current.shallowCopy());
    ++kept;
  }
  if (kept == 0) return;
  debugPrint(QStringLiteral("[OrderService][open-orders-keep-system] accountKey=") + accountKey +
             QStringLiteral(" preserved=") + QString::number(kept) + QStringLiteral(" incoming=") +
             QString::number(incoming));
}

bool OrderService::shouldPreserveBinanceSpotTriggerResubmitRow(const Value& row, qint64 nowMs) {
  if (!OrderRows::isTrue(row.value(QStringLiteral("__preserveDuringTradeLineResubmit")))) return false;
  // Goes by the row's general time, not by a submit stamp as the order list check below does.
  const qint64 t = OrderRows::resolveTimeValue(row);
  return t > 0 && nowMs - t < kLocalRowWindowMs;
}

bool OrderService::shouldPreserveBinanceSpotOptimisticOrderListRow(const Value& row, qint64 nowMs) {
  if (OrderRows::upperText(row.value(QStringLiteral("platform"))) != QLatin1String("BINANCE")) return false;
  // The marker alone is not enough: a single optimistic order is not held by this test, only one
  // that isOrderList recognises.
  if (!OrderRows::isTrue(row.value(QStringLiteral("__localOptimisticSubmit"))) || !isOrderList(row)) return false;
  const qint64 t = localStampTime(row, {"__localOptimisticSubmitAt", "updateTime"});
  return t > 0 && nowMs - t < kLocalRowWindowMs;
}

void OrderService::preserveSpotRowsDuringTransientEmpty(const QString& accountKey, ValueList& rows,
                                                        const ValueList& listed, const ObservableList<Value>& target) {
  // A single remaining row is enough to switch this off; the snapshot is then taken as it is.
  if (&target != &spotOpenOrders || accountKey.trimmed().isEmpty() || !rows.empty()) return;
  const qint64 now = clock().nowMs();
  ValueList kept;
  for (const Value& row : listed) {
    if (shouldPreserveBinanceSpotTriggerResubmitRow(row, now) || shouldPreserveBinanceSpotOptimisticOrderListRow(row, now)) {
      kept.push_back(row.shallowCopy());
    }
  }
  if (kept.empty()) return;
  debugPrint(QStringLiteral("[OrderService][spot][binance-preserve-empty] accountKey=") + accountKey +
             QStringLiteral(" kept=") + QString::number(kept.size()));
  // The kept rows come from the old list after the deduplication in replaceByAccount has run, so
  // they get their own pass.
  rows = OrderIdentity::deduplicateBinanceSpotTriggerOpenOrders(kept);
}

// Puts one pushed row into the account's rows and writes the whole account back through
// replaceByAccount, so a single row meets the same filters and sorting as a snapshot.
void OrderService::wsUpsertOrderByAccount(ObservableList<Value>& target, const QString& accountKey, const Value& row) {
  if (accountKey.isEmpty() || !row.isMap()) return;
  // Noted before the checks below, so a push that is then suppressed or found stale still counts
  // as socket activity for the account.
  if (isOpenOrderList(target)) latestWsOpenOrderAtMs_.insert(accountKey, clock().nowMs());
  if (shouldSuppressRecentOpenOrder(accountKey, row, target)) return;
  ValueList current = accountRows(target, accountKey);
  const auto slot = findOrderSlot(current, row);
  // Decided before the push_back, which can invalidate `slot`.
  const bool inserted = slot == current.end();
  if (!inserted && isOpenOrderList(target) && isOlderThanListed(*slot, row)) return;
  if (inserted) {
    current.push_back(row.shallowCopy());
  } else {
    Value merged = OrderTradeEnrichment::mergeOrderRowsPreferRich(*slot, row);
    dropLocalMarkersUnlessCarried(merged, row);
    *slot = std::move(merged);
  }
  // A new row is the last one; otherwise the distance from begin() is valid because the vector has
  // not grown since the search.
  const size_t changedAt = inserted ? current.size() - 1 : static_cast<size_t>(slot - current.begin());
  ValueList stored = replaceByAccount(target, accountKey, current, changedAt);
  // Looked up again because the write may have moved, merged or dropped the row. If it is gone,
  // neither cue nor event is sent.
  const auto written = findOrderSlot(stored, row);
  if (written == stored.end()) return;
  // Only for a row that was not listed before, so later updates of the same order stay silent.
  if (inserted) maybePlayOpenOrderCue(accountKey, *written, target);
  emitRuntimeEvent(accountKey, OrderServiceRuntimeEventKind::orderUpdate,
                   isSpotList(target) ? OrderMarketType::spot : OrderMarketType::futures, *written,
                   OrderRows::text(written->value(QStringLiteral("platform"))));
}

void OrderService::wsUpsertTradeByAccount(const QString& accountKey, const Value& row) {
  if (accountKey.isEmpty() || !row.isMap()) return;
  const QString tradeId = OrderRows::text(row.get(QStringLiteral("tradeId"))).trimmed();
  // Without a trade id there is nothing to tell fills apart by, so the row is matched by order
  // identity instead.
  if (tradeId.isEmpty()) {
    wsUpsertOrderByAccount(spotHistoryTrades, accountKey, row);
    return;
  }
  const QString symbol = OrderRows::upperText(row.get(QStringLiteral("symbol")));
  // Id and symbol together identify a fill: the same id under another symbol is kept as a separate
  // row. Matching by order key would fold several fills of one order into one.
  const auto sameTrade = [&](const Value& held) {
    return OrderRows::text(held.get(QStringLiteral("tradeId"))).trimmed() == tradeId &&
           OrderRows::upperText(held.get(QStringLiteral("symbol"))) == symbol;
  };
  ValueList current = accountRows(spotHistoryTrades, accountKey);
  const auto slot = std::find_if(current.begin(), current.end(), sameTrade);
  if (slot == current.end()) {
    current.push_back(row.shallowCopy());
  } else {
    *slot = row.shallowCopy();  // the same fill told again
  }
  const ValueList stored = replaceByAccount(spotHistoryTrades, accountKey, current);
  const auto written = std::find_if(stored.begin(), stored.end(), sameTrade);
  if (written == stored.end()) return;
  // Sent as orderUpdate, the kind the path without a trade id also uses; tradeUpdate comes from
  // wsReplaceByAccount.
  emitRuntimeEvent(accountKey, OrderServiceRuntimeEventKind::orderUpdate, OrderMarketType::spot, *written,
                   OrderRows::text(written->value(QStringLiteral("platform"))));
}

void OrderService::wsRemoveOrderByAccount(ObservableList<Value>& target, const QString& accountKey, const Value& row) {
  if (accountKey.isEmpty() || !row.isMap()) return;
  // Done before the search and so also for an order that is not listed, as the removal can arrive
  // before any row of the order.
  if (isOpenOrderList(target)) {
    latestWsOpenOrderAtMs_.insert(accountKey, clock().nowMs());
    rememberRecentWsRemovedOpenOrder(accountKey, row);
  }
  ValueList current = accountRows(target, accountKey);
  const size_t before = current.size();
  // Searched afresh after each erase, which invalidates the iterator, and repeated because several
  // listed rows can stand for the same order.
  for (auto slot = findOrderSlot(current, row); slot != current.end(); slot = findOrderSlot(current, row)) {
    current.erase(slot);
  }
  // Nothing matched, so the list is not rewritten and no event goes out.
  if (current.size() == before) return;
  replaceByAccount(target, accountKey, current);
  // Carries the row that was pushed, since the listed one is gone by now.
  emitRuntimeEvent(accountKey, OrderServiceRuntimeEventKind::orderRemoved,
                   isSpotList(target) ? OrderMarketType::spot : OrderMarketType::futures, row,
                   OrderRows::text(row.value(QStringLiteral("platform"))));
}

void OrderService::wsMarkPositionUpdated(const QString& accountKey) {
  // Records the time without touching the list, in the same map wsReplaceByAccount fills for
  // positions.
  if (!accountKey.isEmpty()) latestWsPositionAtMs_.insert(accountKey, clock().nowMs());
}

void OrderService::registerOptimisticSpotOpenOrderSubmit(const QString& accountKey, const Value& row) {
  if (accountKey.trimmed().isEmpty() || !row.isMap()) return;
  Value copy = row.shallowCopy();
  copy.insert(kAccountKey, accountKey);
  // Must come before the upsert, which returns early for a suppressed row. An order cancelled at
  // 100,000 ms and submitted again under a shared key at 103,000 would otherwise stay hidden.
  clearRecentSuppressedOpenOrder(accountKey, copy);
  wsUpsertOrderByAccount(spotOpenOrders, accountKey, copy);
}

// Only sets the marks; the listed row stays until the next write of the account's open orders
// filters it out. Both stores get the same keys and time.
void OrderService::rememberRecentLocalOpenOrderCancel(const QString& accountKey, const Value& row) {
  const qint64 now = clock().nowMs();
  const QStringList keys = OrderRows::lifecycleKeys(accountKey, row);
  recentSuppressedOpenOrders_.remember(keys, now);
  recentLocalCancels_.remember(keys, now);
}

// The counterpart of the method above: both stores are cleared together, so neither still reports
// a cancel for an order that is live again.
void OrderService::clearRecentSuppressedOpenOrder(const QString& accountKey, const Value& row) {
  const QStringList keys = OrderRows::lifecycleKeys(accountKey, row);
  recentSuppressedOpenOrders_.forget(keys);
  recentLocalCancels_.forget(keys);
}

}  // namespace kw
