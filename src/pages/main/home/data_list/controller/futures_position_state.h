#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "trading/use_cases/futures_position_tp_sl_modify_use_case.h"
#include "trading/trade_lines/trading_snapshot.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kw {

// One asset of the logged-in account's balance; asset is "" when the
// balance is a bare number.
struct FuturesPositionBalance {
  QString asset;
  double amount = 0;
  bool operator==(const FuturesPositionBalance&) const = default;
};

// The sums the positions summary bar shows.
struct FuturesPositionSummary {
  double floatingPnl = 0;
  double totalPositionSize = 0;
  double totalMargin = 0;
  bool operator==(const FuturesPositionSummary&) const = default;
};

// What the positions state reads from the panel controller.
struct FuturesPositionSources {
  // The logged-in account's snapshot; empty without one.
  std::function<TradingSnapshot()> buildCurrentTradingSnapshot;
  // The panel's keyword and account filter (same row maps, same order).
  std::function<ValueList(const ValueList&)> applyFilters;
  // A copy of the logged-in account's map; none without one.
  std::function<std::optional<Value>()> resolveCurrentLoginAccount;
  // Runs work once the current frame has been drawn; none: the next turn of
  // kw::scheduler().
  std::function<void(std::function<void()>)> afterFrame;
};

// The futures positions of the panel: the rows of the logged-in account,
// their order and sums, the account's balance, which positions are being
// closed, and take-profit / stop-loss prices just sent for a position,
// shown until the exchange's rows confirm them or they run out.
class FuturesPositionState {
 public:
  // A pending value the live row already shows stays this long after it was set.
  static constexpr qint64 kPendingMatchedHoldMs = 4'000;
  // A pending value whose position left the rows goes once older than this.
  static constexpr qint64 kPendingAbsentHoldMs = 1'500;
  // Any pending value goes once older than this.
  static constexpr qint64 kPendingExpireMs = 15'000;
  // While values are pending they are checked against the live rows at
  // least this often, drawn or not.
  static constexpr qint64 kPendingRecheckMs = 1'000;

  explicit FuturesPositionState(FuturesPositionSources sources);
  ~FuturesPositionState();
  FuturesPositionState(const FuturesPositionState&) = delete;
  FuturesPositionState& operator=(const FuturesPositionState&) = delete;

  // Ends deferred and timed work; the state itself stays readable.
  void close();
  bool isClosed() const { return closed_; }

  // Rows.
  ValueList buildCurrentFuturesPositionRows() const;
  ValueList applyFuturesPositionFilters(const ValueList& rows) const;
  static FuturesPositionSummary buildFuturesPositionSummary(const ValueList& rows);
  // The current position whose close key is key, as the order service holds
  // it now; none when it is gone. Actions that were confirmed on an older
  // row read it again through this before they run.
  std::optional<Value> findCurrentFuturesPosition(const QString& closeKey) const;
  // The current row of the position a question was asked about, when it is
  // still open with the same size; none when it is gone, flat or resized.
  std::optional<Value> resolveUnchangedFuturesPosition(const Value& confirmed) const;

  // Balances.
  std::vector<FuturesPositionBalance> resolveCurrentLoginAccountBalanceInfos() const;
  std::optional<FuturesPositionBalance> resolveCurrentLoginAccountBalanceInfo(const QString& asset) const;

  // Close state.
  static QString buildFuturesCloseKey(const Value& row);
  void setFuturesPositionClosing(const Value& row, bool closing, bool partial = false);
  bool isFuturesPositionClosing(const Value& row) const;
  bool isFuturesPositionAllClosing(const Value& row) const;
  bool isFuturesPositionPartialClosing(const Value& row) const;

  // Pending take-profit / stop-loss; a price of 0 stands for a leg being removed.
  void setPendingFuturesTpSl(const Value& row, std::optional<double> tp, std::optional<double> sl);
  void clearPendingFuturesTpSl(const Value& row, bool clearTp = true, bool clearSl = true);
  // The same in the shapes the position TP/SL use case hands over.
  void setPendingFuturesTpSl(const Value& row, const PendingFuturesTpSl& values) {
    setPendingFuturesTpSl(row, values.takeProfit, values.stopLoss);
  }
  void clearPendingFuturesTpSl(const Value& row, const PendingFuturesTpSlClear& clear) {
    clearPendingFuturesTpSl(row, clear.takeProfit, clear.stopLoss);
  }
  // The list calls this on every render with the logged-in account's
  // positions as buildCurrentFuturesPositionRows gives them (not narrowed by
  // the keyword: a row left out counts as a position that is gone).
  void scheduleReconcilePendingFuturesTpSl(const ValueList& rows);
  void reconcilePendingFuturesTpSl(const ValueList& rows);
  double resolveDisplayTpForFuturesPosition(const Value& row, double live) const;
  double resolveDisplaySlForFuturesPosition(const Value& row, double live) const;

  // Observable state the lists read (and subscribe to); only this class
  // changes it.
  ObservableValue<QSet<QString>>& closingAllFuturesPositionKeys() { return closingAllFuturesPositionKeys_; }
  ObservableValue<QSet<QString>>& closingPartialFuturesPositionKeys() { return closingPartialFuturesPositionKeys_; }
  ObservableValue<QHash<QString, double>>& pendingFuturesTpByKey() { return pendingFuturesTpByKey_; }
  ObservableValue<QHash<QString, double>>& pendingFuturesSlByKey() { return pendingFuturesSlByKey_; }
  bool pendingFuturesTpSlReconcileScheduled() const { return pendingFuturesTpSlReconcileScheduled_; }

  // Epoch milliseconds of a row's position time (seconds read as such); 0
  // when it has none.
  static qint64 resolvePositionOrderTime(const Value& row);
  // The entries of a balance value (a number, text, a map or a list of
  // maps), narrowed to the preferred assets when any of them is present.
  static std::vector<FuturesPositionBalance> resolveBalanceInfos(const Value& balance, const QStringList& preferred);
  static std::optional<FuturesPositionBalance> resolveBalanceInfo(const Value& balance, const QStringList& preferred);

 private:
  void cleanupExpiredPendingTpSl();
  // Keeps one timer for the next moment a pending value can go, so pending
  // values settle whether their list is drawn or not.
  void scheduleExpiryCheck();
  void runExpiryCheck();

  FuturesPositionSources sources_;
  ObservableValue<QSet<QString>> closingAllFuturesPositionKeys_{QSet<QString>{}};
  ObservableValue<QSet<QString>> closingPartialFuturesPositionKeys_{QSet<QString>{}};
  ObservableValue<QHash<QString, double>> pendingFuturesTpByKey_{QHash<QString, double>{}};
  ObservableValue<QHash<QString, double>> pendingFuturesSlByKey_{QHash<QString, double>{}};
  QHash<QString, qint64> pendingFuturesTpSetAt_;
  QHash<QString, qint64> pendingFuturesSlSetAt_;
  bool pendingFuturesTpSlReconcileScheduled_ = false;
  TimerHandle expiryTimer_;
  qint64 expiryDueMs_ = 0;
  bool closed_ = false;
  Lifetime lifetime_;
};

}  // namespace kw
