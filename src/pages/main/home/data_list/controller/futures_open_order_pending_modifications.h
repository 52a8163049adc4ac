#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "trading/use_cases/futures_open_order_modify_use_case.h"

#include <QSet>
#include <QString>

#include <functional>

#include <tsl/ordered_map.h>

// The in-place edits of futures open orders that were sent but that the
// exchange has not confirmed yet. While one is pending the open-order list
// shows a copy of the order with the new values in place of the live
// order; the copy goes once a live order shows the change applied, or after
// 20 seconds, whether or not the list is drawn meanwhile. Live orders are
// never hidden by a copy that does not stand for them: only the order itself
// (same logical key), or a replacement that appeared after the edit started,
// is taken for the edited order.
namespace kw {

class FuturesOpenOrderPendingModifications {
 public:
  static constexpr qint64 kLifetimeMs = 20'000;

  using RowFilter = std::function<ValueList(const ValueList& rows)>;
  // Hands the remembered display place of one display key to another.
  using AnchorMigration = std::function<void(const QString& fromDisplayKey, const QString& toDisplayKey)>;

  FuturesOpenOrderPendingModifications(RowFilter applyFilters, AnchorMigration migrateDisplayAnchor);
  ~FuturesOpenOrderPendingModifications();
  FuturesOpenOrderPendingModifications(const FuturesOpenOrderPendingModifications&) = delete;
  FuturesOpenOrderPendingModifications& operator=(const FuturesOpenOrderPendingModifications&) = delete;

  // The three operations the modify use case receives.
  void setPendingFuturesOpenOrderModify(const FuturesOpenOrderModifyOverlay& overlay);
  void clearPendingFuturesOpenOrderModify(const Value& row);
  void updatePendingFuturesOpenOrderModifyIdentity(const Value& row, const Value& nextRow);

  // The live rows with the pending copies in place of the orders they
  // stand for, and the copies of orders no longer listed appended.
  ValueList applyPendingFuturesOpenOrderRows(const ValueList& rows, bool useListFilters);
  // Remembers the ids of the orders listed now, so that an edit started
  // later knows which orders were there before it.
  void observeLiveRows(const ValueList& rows);

  // After the current frame, reconciles against copies of the rows.
  void scheduleReconcilePendingFuturesOpenOrders(const ValueList& rows);
  // Drops expired copies and those a live row shows applied.
  void reconcilePendingFuturesOpenOrders(const ValueList& rows);

  bool empty() const { return rows_.empty(); }
  size_t size() const { return rows_.size(); }
  // The pending copy stored under a logical key; null when none.
  Value pendingRow(const QString& logicalKey) const;
  QStringList keys() const;
  // Grows with every change of the pending copies.
  quint64 revision() const { return revision_; }
  // Notifies after every change of the pending copies.
  void changes(std::function<void()> callback, Lifetime& lifetime) { changed_.subscribe(std::move(callback), lifetime); }

  // The controller closed: no reconcile or expiry runs any more.
  void close();

 private:
  struct Entry {
    Value row;
    qint64 stampedAt = 0;
    // Ids of the orders listed when the edit started.
    QSet<QString> idsBefore;
  };

  Value buildPendingRow(const FuturesOpenOrderModifyOverlay& overlay, const QString& key, qint64 now) const;
  void store(const QString& key, Entry entry);
  bool removeKey(const QString& key);
  void cleanupExpiredPendingOpenOrders();
  void armExpiryTimer();
  void notify();
  QSet<QString> listedIds() const;
  bool isSamePendingOpenOrderSlot(const Value& live, const Value& pending) const;
  // A live order that may be the edited one under new ids.
  bool mayStandInFor(const Value& live, const Entry& entry) const;
  bool isModifiedOpenOrderApplied(const Value& live, const Entry& entry) const;
  bool isLiveOrderStillOriginalForPending(const Value& live, const Value& pending) const;

  RowFilter applyFilters_;
  AnchorMigration migrateDisplayAnchor_;
  tsl::ordered_map<QString, Entry> rows_;
  // The last list of live orders seen.
  ValueList lastLiveRows_;
  quint64 revision_ = 0;
  bool reconcileScheduled_ = false;
  bool closed_ = false;
  TimerHandle expiryTimer_;
  qint64 expiryDueAt_ = 0;
  Signal<> changed_;
  Lifetime lifetime_;
};

}  // namespace kw
