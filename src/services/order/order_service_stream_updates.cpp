// OrderService: the records the exchanges' pushes and submit answers hand the
// lists, applied through the writers every other road uses, and the reads
// their decoders make.
#include "services/order/order_service.h"

#include <type_traits>

namespace kw {

namespace {

// The list a record names, of a service or of a const one.
template <typename Service>
auto& listIn(Service& service, OrderRowList list) {
  // The return type is auto&, so a const service yields a const list. That lets listOf and rowsOf
  // share this one mapping, and a new list needs its case added only here.
  switch (list) {
    case OrderRowList::spotOpenOrders:
      return service.spotOpenOrders;
    case OrderRowList::spotHistoryOrders:
      return service.spotHistoryOrders;
    case OrderRowList::spotHistoryTrades:
      return service.spotHistoryTrades;
    case OrderRowList::futuresPositions:
      return service.futuresPositions;
    case OrderRowList::futuresOpenOrders:
      return service.futuresOpenOrders;
    case OrderRowList::futuresHistoryOrders:
      return service.futuresHistoryOrders;
    case OrderRowList::futuresHistoryPositions:
      return service.futuresHistoryPositions;
  }
  // Reached only if the value matches none of the cases; the function returns a reference and so
  // must name some list.
  return service.futuresOpenOrders;
}

}  // namespace

// The port is handed a lookup and not this object's address: the lambda captures nothing and finds
// the service at the time it is called.
OrderService::OrderService() {
  UserStreamOrderPort::install([]() -> UserStreamOrderPort* { return tryFind<OrderService>(); });
}

ObservableList<Value>& OrderService::listOf(OrderRowList list) { return listIn(*this, list); }

const std::vector<Value>& OrderService::rowsOf(OrderRowList list) const { return listIn(*this, list).items(); }

// The record's type picks the writer at compile time, and the record carries the account and,
// where the writer needs one, the target list. Trade rows name no list, so wsUpsertTradeByAccount
// gets only the account and the row.
void OrderService::apply(const OrderStreamUpdate& update) {
  std::visit(
      [this](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, UpsertOrderRow>) {
          wsUpsertOrderByAccount(listOf(record.list), record.accountKey, record.row);
        } else if constexpr (std::is_same_v<Record, ReplaceAccountRows>) {
          wsReplaceByAccount(listOf(record.list), record.accountKey, record.rows);
        } else if constexpr (std::is_same_v<Record, RemoveOrderRow>) {
          wsRemoveOrderByAccount(listOf(record.list), record.accountKey, record.row);
        } else if constexpr (std::is_same_v<Record, UpsertTradeRow>) {
          wsUpsertTradeByAccount(record.accountKey, record.row);
        } else if constexpr (std::is_same_v<Record, UpsertOptimisticSpotOpenOrder>) {
          registerOptimisticSpotOpenOrderSubmit(record.accountKey, record.row);
        } else if constexpr (std::is_same_v<Record, SyncPositionsTpSl>) {
          wsSyncPositionsTpSl(record.accountKey, record.preserveExistingWhenMissing);
        } else if constexpr (std::is_same_v<Record, SyncPositionsTpSlForOrders>) {
          wsSyncPositionsTpSlForOrders(record.accountKey, record.orders);
        } else if constexpr (std::is_same_v<Record, MarkPositionUpdated>) {
          wsMarkPositionUpdated(record.accountKey);
        } else if constexpr (std::is_same_v<Record, ScheduleFuturesOpenOrdersRefresh>) {
          wsScheduleFuturesOpenOrdersRefresh(record.accountKey, record.allowEmpty);
        } else if constexpr (std::is_same_v<Record, ScheduleFuturesSnapshotRefresh>) {
          wsScheduleFuturesSnapshotRefresh(record.accountKey, record.skipPositions);
        } else {
          // Keeps the final else from swallowing a new kind of record: an alternative added to
          // OrderStreamUpdate without its own branch stops the build here.
          static_assert(std::is_same_v<Record, ScheduleFuturesPositionFastRefresh>);
          scheduleFuturesPositionFastRefresh(record.accountKey, record.allowEmpty);
        }
      },
      update);
}

// The account label is resolved once and used for the whole batch, so all rows of one call carry
// the same label.
ValueList OrderService::decorateRows(const ValueList& rows, const QString& accountKey, const QString& platform) const {
  return wsDecorateOrders(rows, accountKey, wsResolveAccountLabel(accountKey), platform);
}

// const covers the service only; the ratio is written into the caller's row.
void OrderService::setEquityMarginRatio(Value& row, const QString& accountKey) const {
  applyEquityMarginRatio(row, accountKey);
}

std::optional<double> OrderService::lastCandleClose(const QString& symbol) const { return lastKlineClose(symbol); }

void OrderService::subscribePositionCandles(const QString& platform, const QString& symbol) {
  ensurePositionKlineSubscribed(platform, symbol);
}

// The row is optional and is handed on as it is, so a caller that has no row passes an empty
// optional and leaves the decision to the check behind this call.
bool OrderService::keepsRecentOptimisticPositionOnZero(const QString& accountKey, const std::optional<Value>& row) {
  return wsShouldPreserveRecentOptimisticFuturesPositionOnZero(accountKey, row);
}

OrderService::AdapterPtr OrderService::registeredAdapter(const QString& platform, OrderMarketType marketType) const {
  return adapterOf(platform, marketType);
}

}  // namespace kw
