#pragma once

#include "common/models/order_models.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "pages/main/home/data_list/controller/futures_open_order_classifier.h"
#include "pages/main/home/data_list/controller/futures_open_order_pipeline.h"
#include "pages/main/home/data_list/controller/futures_position_state.h"
#include "pages/main/home/data_list/controller/runtime_log_scroll_controller.h"
#include "services/system/log_service.h"
#include "trading/presentation/home_data_list_presentation.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

class OrderServiceTradingSnapshotGateway;

// Names one on-screen element of the panel so that it can be measured after
// the frame that laid it out. Copies name the same element.
class ElementKey {
 public:
  // Copies share the binding, so a const key can be bound.
  void bind(QWidget* widget) const { state_->widget = widget; }
  QWidget* widget() const { return state_->widget; }

 private:
  struct State {
    QPointer<QWidget> widget;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The positions and orders panel's controller: the tabs, the search keyword,
// the loading flag, the selected tab's measured place, the log tab's entries
// and the pending states the rows show until the exchange confirms a change.
// It keeps the logged-in account's futures lists fresh (a 10-second timer and
// coalesced refreshes) and offers what every list of the panel reads rows
// with: the account and keyword filter, account keys, lenient numbers and
// symbol splits. Registered by the panel page; runs on the UI event loop.
class HomeDataListController : public Service, public HomeDataListPresentation {
 public:
  // The update id under which the panel's view rebuilds.
  static inline const QString kViewId = QStringLiteral("data_list");
  static constexpr qint64 kFuturesRefreshIntervalMs = 10'000;
  // Within this distance of the newest entry the log list counts as at it.
  static constexpr double kRuntimeLogNearLatestPx = 24;

  // Tab strip layout: the gap between tabs, a tab's inset on each side and
  // the strip's lead-in.
  static constexpr double kTabSpacing = 8;
  static constexpr double kTabInset = 8;
  static constexpr double kTabStripLeading = 16;

  static inline const QString kFutures = QStringLiteral("Futures");
  static inline const QString kSpot = QStringLiteral("Spot");

  // What reloads an account's futures lists: the order service unless
  // replaced (tests hold or fail the refresh).
  using FuturesRefresher = std::function<QCoro::Task<void>(OrderAccount account)>;

  HomeDataListController();
  ~HomeDataListController() override;

  // ---- Lifecycle ----------------------------------------------------------
  void onReady();
  void onClose() override;
  bool isClosed() const { return closed_; }

  // ---- Tabs ---------------------------------------------------------------
  const QStringList& futuresTabs() const { return futuresTabs_; }
  const QStringList& spotTabs() const { return spotTabs_; }
  const QStringList& openOrderTypeTabs() const { return openOrderTypeTabs_; }
  // The tabs of the configured market mode.
  const QStringList& currentTabs() const;
  // One key per tab of the configured market mode, in tab order.
  const std::vector<ElementKey>& currentTabKeys();
  const ElementKey& tabBarKey() const { return tabBarKey_; }
  bool isRuntimeLogTabActive() const;
  // The configured market mode: ConfigService's, "Futures" when no settings
  // service is registered.
  QString configuredMarketMode() const;
  bool isFuturesMode() const { return configuredMarketMode() == kFutures; }

  ObservableValue<int>& currentTabIndex() { return currentTabIndex_; }
  ObservableValue<QString>& currentMarketMode() { return currentMarketMode_; }
  ObservableValue<QString>& keyword() { return keyword_; }
  ObservableValue<int>& historyOrderTypeTabIndex() { return historyOrderTypeTabIndex_; }
  ObservableValue<int>& openOrderTypeTabIndex() { return openOrderTypeTabIndex_; }
  ObservableValue<bool>& isLoading() { return isLoading_; }
  ObservableValue<double>& activeTabLeft() { return activeTabLeft_; }
  ObservableValue<double>& activeTabWidth() { return activeTabWidth_; }

  // The panel's main-tab switch (clears the keyword when the index changes).
  void switchMainTab(int index);
  // In Futures mode, the order-history and position-history tabs.
  bool isFuturesHistoryTab(int index) const;
  // The labels of the current mode's tabs, translated, the open-order (and
  // in Futures mode the position) tab followed by its count when above 0.
  QStringList buildTabsWithCount() const;
  // Rows kept by the list filters.
  int countWithFilters(const ValueList& rows) const;
  // Spot open orders as the panel counts them: each group of legs once.
  int countSpotOpenOrdersForDisplay(const ValueList& rows, bool useListFilters) const;
  // The group a spot leg counts under; "" when it counts by itself.
  static QString resolveSpotTpSlGroupKeyForCount(const Value& row);
  // A tab's width: its label on one line at 12 px, weight 600, plus the
  // insets.
  static double calcTabWidth(const QFont& font, const QString& label);
  static QFont tabLabelFont();

  // Counts of the rows the other tabs show: the held lists' rows of the
  // current snapshot unless replaced (tests give fixed rows).
  struct TabCountSources {
    std::function<int(bool useListFilters)> futuresPositions;
    std::function<int(bool useListFilters)> futuresOpenOrders;
    std::function<ValueList()> spotOpenOrders;
  };
  void setTabCountSources(TabCountSources sources) { tabCountSources_ = std::move(sources); }

  // Puts the panel into the mode: first tab, sub-tabs, loading flag and
  // keyword reset; pending values stay.
  void resetForMarketMode(const QString& mode);
  void resetListFiltersForTab();
  // Measures the selected tab after the current frame.
  void scheduleUpdateActiveRect();

  // ---- Filters and account keys -------------------------------------------
  // The logged-in account's rows whose symbol or account name contains the
  // keyword; empty without a logged-in account. Input order kept.
  ValueList applyFilters(const ValueList& rows) const;
  std::optional<Value> resolveCurrentLoginAccount() const;
  // Trimmed; none without a logged-in account or for an empty key.
  std::optional<QString> resolveCurrentLoginAccountKey() const;
  // The row's account key; "" when unresolved.
  static QString resolveRowAccountKey(const Value& row);
  static QString resolveAccountDisplayName(const Value& account);
  // Copies of the logged-in account's rows of the list.
  ValueList filterRowsByCurrentLoginAccount(const ValueList& rows) const;
  ValueList buildCurrentFuturesPositionHistoryRows() const;
  ValueList buildCurrentFuturesOrderHistoryRows() const;

  // ---- Futures open orders and positions ------------------------------------
  // The lists' own state; the operations below forward to them.
  FuturesOpenOrderPipeline& futuresOpenOrders() { return *futuresOpenOrders_; }
  FuturesPositionState& futuresPositions() { return *futuresPositions_; }
  // The logged-in account's open orders and positions; empty without one.
  TradingSnapshot buildCurrentTradingSnapshot() const;
  static int resolveFuturesOpenOrderType(const Value& row);
  static ValueList filterFuturesOpenOrdersByType(const ValueList& rows, int typeTab);
  ValueList applyFuturesOpenOrderFilters(const ValueList& rows, bool useListFilters = true);
  void setFuturesOrderCanceling(const Value& row, bool canceling);
  bool isFuturesOrderCanceling(const Value& row) const;
  void setPendingFuturesOpenOrderModify(const FuturesOpenOrderModifyOverlay& overlay);
  void clearPendingFuturesOpenOrderModify(const Value& row);
  void updatePendingFuturesOpenOrderModifyIdentity(const Value& row, const Value& nextRow);
  ValueList buildCurrentFuturesPositionRows() const;
  ValueList applyFuturesPositionFilters(const ValueList& rows) const;
  static FuturesPositionSummary buildFuturesPositionSummary(const ValueList& rows);
  std::vector<FuturesPositionBalance> resolveCurrentLoginAccountBalanceInfos() const;
  void setFuturesPositionClosing(const Value& row, bool closing, bool partial = false);
  bool isFuturesPositionClosing(const Value& row) const;
  void setPendingFuturesTpSl(const Value& row, std::optional<double> tp, std::optional<double> sl);
  void clearPendingFuturesTpSl(const Value& row, bool clearTp = true, bool clearSl = true);

  // ---- Utilities ----------------------------------------------------------
  struct SymbolParts {
    QString prefix;
    QString suffix;
    bool operator==(const SymbolParts&) const = default;
  };
  static SymbolParts resolveSymbolPrefixSuffix(const QString& symbol);
  static double asNum(const Value& value);
  static bool asBool(const Value& value);
  static double parseInputDouble(const QString& text);

  // ---- Futures refresh ----------------------------------------------------
  // Starts a refresh, or asks the running one for one more run. Returns at once.
  void scheduleRefreshFuturesForCurrentAccount(bool showLoading);
  void setFuturesRefresher(FuturesRefresher refresher) { refresher_ = std::move(refresher); }
  bool isFuturesRefreshRunning() const { return futuresRefreshRunning_; }

  // ---- Log tab ------------------------------------------------------------
  // Newest first, narrowed by the keyword.
  ObservableList<RuntimeLogEntry>& runtimeLogEntries() { return runtimeLogEntries_; }
  RuntimeLogScrollController& runtimeLogScrollController() { return runtimeLogScrollController_; }
  void refreshRuntimeLogVisibleEntries();
  void scheduleRuntimeLogScrollToLatest();
  bool isRuntimeLogStale() const { return runtimeLogStale_; }

  // ---- Pending spot take-profit / stop-loss ---------------------------------
  static QString buildSpotOpenOrderTpSlKey(const Value& row);
  void setPendingSpotOpenOrderTpSl(const Value& row, std::optional<double> tp, std::optional<double> sl);
  void clearPendingSpotOpenOrderTpSl(const Value& row, bool clearTp = true, bool clearSl = true);
  ObservableValue<QHash<QString, double>>& pendingSpotOpenOrderTpByKey() { return pendingSpotOpenOrderTpByKey_; }
  ObservableValue<QHash<QString, double>>& pendingSpotOpenOrderSlByKey() { return pendingSpotOpenOrderSlByKey_; }
  const QHash<QString, qint64>& pendingSpotOpenOrderTpSetAt() const { return pendingSpotOpenOrderTpSetAt_; }
  const QHash<QString, qint64>& pendingSpotOpenOrderSlSetAt() const { return pendingSpotOpenOrderSlSetAt_; }
  ObservableValue<QSet<QString>>& cancelingSpotOrderKeys() { return cancelingSpotOrderKeys_; }

  // ---- Spot open orders, cancels and assets ----------------------------------
  // Copies of the logged-in account's spot open-order rows; empty without one.
  ValueList buildCurrentSpotOpenOrderRows() const;
  // The key a spot cancel is marked under: every leg of a group shares it.
  static QString buildSpotCancelKey(const Value& row);
  bool isSpotOrderCanceling(const Value& row) const;
  void setSpotOrderCanceling(const Value& row, bool canceling);
  // The pending value under the row's TP/SL key while one exists (a
  // pending 0 included), else the live value.
  double resolveDisplayTpForSpotOpenOrder(const Value& row, double live) const;
  double resolveDisplaySlForSpotOpenOrder(const Value& row, double live) const;
  // One reconcile after the current turn, over copies of the rows; nothing
  // while no pending value exists.
  void scheduleReconcilePendingSpotOpenOrderTpSl(const ValueList& rows);
  void reconcilePendingSpotOpenOrderTpSl(const ValueList& rows);
  // The logged-in account's balances as asset rows; none without a login.
  ValueList resolveCurrentLoginSpotAssetRows() const;
  // The quantity a spot order still has open: ordered less executed when
  // more than 1e-8 is left, else 0 (a filled order has nothing to protect).
  static double resolveSpotOpenOrderRemainingQty(const Value& row);
  // The account under the key with its credentials as secret text; none
  // for an unknown or empty key.
  static std::optional<OrderAccount> resolveSpotOrderAccountByKey(const QString& accountKey);

  // ---- The view -----------------------------------------------------------
  // Asks the view to rebuild the part registered under the id.
  Signal<QString>& updateRequests() { return updateRequests_; }

  // HomeDataListPresentation: what the presentation bridge calls.
  void clearPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSlClear clear) override;
  QCoro::Task<void> resetDataListForMarketMode(QString mode) override;
  void setPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSl prices) override;

 private:
  void initData();
  void startFuturesSnapshotTimer();
  QCoro::Task<void> refreshFuturesForCurrentAccount(bool showLoading);
  QCoro::Task<void> runSingleFuturesSnapshotRefresh();
  void handleMarketModeChanged();
  void handleRuntimeLogKeywordChanged(const QString& text);
  void handleRuntimeLogSourceChanged();
  void handleRuntimeLogScroll();
  bool isRuntimeLogNearLatest() const;
  void updateActiveRect();
  int activeTabIndex() const;

  OrderServiceTradingSnapshotGateway* snapshotGateway_;
  ObservableValue<int> currentTabIndex_{0};
  ObservableValue<QString> currentMarketMode_{kSpot};
  ObservableValue<QString> keyword_;
  QStringList futuresTabs_;
  QStringList spotTabs_;
  QStringList openOrderTypeTabs_;
  ObservableValue<int> historyOrderTypeTabIndex_{0};
  ObservableValue<int> openOrderTypeTabIndex_{0};
  ObservableValue<bool> isLoading_{false};
  bool futuresRefreshRunning_ = false;
  bool futuresRefreshQueued_ = false;
  TimerHandle futuresSnapshotTimer_;
  Lifetime marketModeWorker_;
  Lifetime runtimeLogSourceWorker_;
  Lifetime runtimeLogKeywordWorker_;
  bool runtimeLogScrollScheduled_ = false;
  bool runtimeLogStale_ = false;
  bool runtimeLogLoaded_ = false;
  ElementKey tabBarKey_;
  std::vector<ElementKey> futuresTabKeys_;
  std::vector<ElementKey> spotTabKeys_;
  ObservableValue<double> activeTabLeft_{0};
  ObservableValue<double> activeTabWidth_{0};
  RuntimeLogScrollController runtimeLogScrollController_;
  ObservableList<RuntimeLogEntry> runtimeLogEntries_;
  ObservableValue<QSet<QString>> cancelingSpotOrderKeys_;
  ObservableValue<QHash<QString, double>> pendingSpotOpenOrderTpByKey_;
  ObservableValue<QHash<QString, double>> pendingSpotOpenOrderSlByKey_;
  QHash<QString, qint64> pendingSpotOpenOrderTpSetAt_;
  QHash<QString, qint64> pendingSpotOpenOrderSlSetAt_;
  bool pendingSpotOpenOrderTpSlReconcileScheduled_ = false;

  TabCountSources tabCountSources_;
  std::unique_ptr<FuturesOpenOrderPipeline> futuresOpenOrders_;
  std::unique_ptr<FuturesPositionState> futuresPositions_;
  FuturesRefresher refresher_;
  Signal<QString> updateRequests_;
  bool closed_ = false;
  // The bridge registration, the log scroll listener and deferred work.
  Lifetime lifetime_;
};

}  // namespace kw
