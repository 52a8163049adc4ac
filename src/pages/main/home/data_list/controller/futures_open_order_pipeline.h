#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "pages/main/home/data_list/controller/futures_open_order_pending_modifications.h"
#include "trading/use_cases/futures_open_order_modify_use_case.h"
#include "trading/trade_lines/trading_snapshot.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// From the order service's open-order rows to the rows the open-order list
// shows: the panel's filters, the pending edits in place of their orders,
// HTX take-profit/stop-loss legs copied onto their orders, newest first,
// Binance order groups folded into one row, and every row kept at the place
// it had in the previous list so that a re-placed order does not jump. Also
// holds which orders are being cancelled.
namespace kw {

class FuturesOpenOrderPipeline {
 public:
  using RowFilter = std::function<ValueList(const ValueList& rows)>;

  // applyFilters: the panel's account and keyword filter.
  explicit FuturesOpenOrderPipeline(RowFilter applyFilters);

  ValueList applyFuturesOpenOrderFilters(const ValueList& rows, bool useListFilters = true);

  // New mutable copies of a snapshot's records' rows, in order.
  template <class Record>
  static ValueList cloneSnapshotRows(const std::vector<Record>& records) {
    ValueList rows;
    rows.reserve(records.size());
    for (const Record& record : records) rows.push_back(record.raw().shallowCopy());
    return rows;
  }
  static ValueList buildFuturesOpenOrderRows(const TradingSnapshot& snapshot) {
    return cloneSnapshotRows(snapshot.futuresOpenOrders());
  }

  // What the open-order modify use case borrows from the list while an edit
  // runs: the sub-tab of a row and the pending copies. The callbacks do
  // nothing once this pipeline is gone.
  FuturesOpenOrderModifyPanel bindModifyPanel(
      std::function<bool()> isClosed,
      std::function<QCoro::Task<void>(QString message, std::optional<QString> title)> onError);

  // What one result depends on besides the pending edits; the same inputs
  // give the remembered result without running again.
  struct RunInputs {
    qint64 snapshotVersion = 0;
    QString accountKey;
    QString keyword;
    bool useListFilters = true;
    bool operator==(const RunInputs&) const = default;
  };
  // The displayed rows for these inputs; liveRows is asked only when the
  // inputs, the pending edits or the language changed since the last run.
  // The list stays valid until the next call.
  const ValueList& displayRows(const RunInputs& inputs, const std::function<ValueList()>& liveRows);

  FuturesOpenOrderPendingModifications& pending() { return pending_; }
  const FuturesOpenOrderPendingModifications& pending() const { return pending_; }

  // Display key to place (from 0) in the last list produced.
  const QHash<QString, int>& displayOrder() const { return displayOrder_; }
  void migrateFuturesOpenOrderDisplayAnchor(const QString& fromDisplayKey, const QString& toDisplayKey);

  // The cancel state, by cancel key.
  void setFuturesOrderCanceling(const Value& row, bool canceling);
  bool isFuturesOrderCanceling(const Value& row) const;
  void cancelingChanges(std::function<void()> callback, Lifetime& lifetime) {
    cancelingChanged_.subscribe(std::move(callback), lifetime);
  }

  // Steps of the pipeline, each on copies.
  static ValueList attachHtxTpSlToPrimaryOrders(const ValueList& rows);
  static ValueList stableSortOpenOrdersByTimeDesc(const ValueList& rows);
  static ValueList groupBinanceOrders(const ValueList& rows);

 private:
  static std::optional<qsizetype> matchHtxPrimaryOrderIndexByHeuristic(const Value& leg, const ValueList& rows,
                                                                       const QList<qsizetype>& primaries);
  static std::optional<qsizetype> resolveBinanceGroupedPrimaryOrder(const ValueList& members);
  static double resolveBinanceGroupedPrimaryTriggerPrice(const ValueList& members);
  ValueList stabilizeFuturesOpenOrderDisplayOrder(const ValueList& rows);
  void rememberFuturesOpenOrderDisplayOrder(const ValueList& rows);

  RowFilter applyFilters_;
  QHash<QString, int> displayOrder_;
  QSet<QString> cancelingKeys_;
  Signal<> cancelingChanged_;
  FuturesOpenOrderPendingModifications pending_;

  struct Memo {
    RunInputs inputs;
    quint64 pendingRevision = 0;
    ValueList rows;
  };
  std::optional<Memo> memo_;
  // Last, so that the guards of lent callbacks expire first.
  Lifetime lifetime_;
};

}  // namespace kw
