#pragma once

#include "foundation/value.h"

#include <QString>

#include <variant>
#include <vector>

// What an exchange's pushes and submit answers tell the order lists, as plain
// records: the exchanges build them, the order service applies them in the
// order given, reconciling and announcing as it does for every write.
namespace kw {

// The order lists a record writes, each holding the rows of all accounts.
enum class OrderRowList {
  spotOpenOrders,
  spotHistoryOrders,
  spotHistoryTrades,
  futuresPositions,
  futuresOpenOrders,
  futuresHistoryOrders,
  futuresHistoryPositions,
};

// One pushed or local row merged into the account's rows of the list.
struct UpsertOrderRow {
  OrderRowList list;
  QString accountKey;
  Value row;
};
// A pushed snapshot of the account's rows of the list.
struct ReplaceAccountRows {
  OrderRowList list;
  QString accountKey;
  ValueList rows;
};
// The account's rows of the same order taken out, the order marked removed.
struct RemoveOrderRow {
  OrderRowList list;
  QString accountKey;
  Value row;
};
// One pushed fill into the account's spot trades.
struct UpsertTradeRow {
  QString accountKey;
  Value row;
};
// A spot order the adapter just placed, shown at once.
struct UpsertOptimisticSpotOpenOrder {
  QString accountKey;
  Value row;
};
// The account's positions' take profit and stop loss re-derived from its
// open orders; `forOrders` limits it to those orders' symbols.
struct SyncPositionsTpSl {
  QString accountKey;
  bool preserveExistingWhenMissing = false;
};
struct SyncPositionsTpSlForOrders {
  QString accountKey;
  ValueList orders;
};
// A position push arrived now: a REST answer older than it keeps the rows.
struct MarkPositionUpdated {
  QString accountKey;
};
// The futures refreshes a push asks for: the open orders (an empty answer
// may clear them), a snapshot (positions left out when they stand) and the
// positions at once, past the queue (an empty answer may clear them).
struct ScheduleFuturesOpenOrdersRefresh {
  QString accountKey;
  bool allowEmpty = false;
};
struct ScheduleFuturesSnapshotRefresh {
  QString accountKey;
  bool skipPositions = false;
};
struct ScheduleFuturesPositionFastRefresh {
  QString accountKey;
  bool allowEmpty = false;
};

using OrderStreamUpdate =
    std::variant<UpsertOrderRow, ReplaceAccountRows, RemoveOrderRow, UpsertTradeRow, UpsertOptimisticSpotOpenOrder,
                 SyncPositionsTpSl, SyncPositionsTpSlForOrders, MarkPositionUpdated, ScheduleFuturesOpenOrdersRefresh,
                 ScheduleFuturesSnapshotRefresh, ScheduleFuturesPositionFastRefresh>;
using OrderStreamUpdates = std::vector<OrderStreamUpdate>;

}  // namespace kw
