#pragma once

#include "common/services/order/order_models.h"
#include "common/services/order/order_okx_amends.h"
#include "common/services/order/order_platform_adapter.h"
#include "common/services/order/order_position_tpsl_updates.h"
#include "foundation/observable.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"

#include "foundation/completion.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kw {

class CallContext;
class TradePlatformService;

// What a refresh request asks for besides its market.
struct RefreshOptions {
  bool skipOpenOrders = false;       // futures: the current rows stand in
  bool skipPositions = false;        // futures: the current rows stand in
  bool allowEmptyOpenOrders = false;
  bool allowEmptyPositions = false;  // futures only
  bool includeHistory = true;
  bool bypassGlobalLimiter = false;  // runs outside the limit of three
  bool operator==(const RefreshOptions&) const = default;
};

// One pending refresh; requests for one account and market merge into one
// demand that fetches what any of them asked for.
struct AccountRefreshDemand {
  bool isFutures = false;
  RefreshOptions options{};

  static AccountRefreshDemand merge(const AccountRefreshDemand& pending, const AccountRefreshDemand& incoming);
  bool operator==(const AccountRefreshDemand&) const = default;
};

// The one holder of every account's orders and positions and the one road by
// which an order reaches an exchange: it checks and normalises a request,
// hands it to the adapter registered for the exchange and market, and
// announces list changes on its runtime event stream.
class OrderService : public Service {
 public:
  using AdapterPtr = std::shared_ptr<OrderPlatformAdapter>;

  static OrderService& to() { return find<OrderService>(); }

  void onInit() override;
  // Ends the refresh work: running fetches are dropped and every waiter is
  // completed.
  void onClose() override;

  // Files the adapter under its trimmed upper-cased platform and the market;
  // a later one for the same key and market replaces the earlier.
  void registerAdapter(AdapterPtr adapter, OrderMarketType marketType);
  // The adapter of the platform for exactly that market; none otherwise.
  // A spot order never reaches a futures adapter.
  AdapterPtr adapterOf(const QString& platform, OrderMarketType marketType) const;
  // "Binance futures", "Binance spot", ... in registration order.
  std::vector<QString> adapterNames() const;
  static QString normalizePlatformKey(const QString& platform) { return platform.trimmed().toUpper(); }

  // The order road. Never throws: every outcome is an OrderResult whose
  // requestId holds the failure code on failure.
  QCoro::Task<OrderResult> submitOrderByAccountKey(QString accountKey, OrderRequest request);
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request);

  // The adapter's order connection key, or none without an adapter.
  QCoro::Task<std::optional<QString>> warmupOrderWs(OrderAccount account, OrderMarketType marketType);
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                        OrderMarketType marketType, QString symbol);
  // Reloads the account's spot or futures lists from its exchange. Requests
  // for one account and market coalesce into one pending demand; at most
  // three limited refreshes run at once. Completes when every demand pending
  // for the account and market has run; never fails.
  QCoro::Task<void> refreshOrdersForAccount(OrderAccount account, bool isFutures, RefreshOptions options = {});
  // Coalescing key: trimmed account key, "|" and "F" or "S"; an account
  // without a key uses its platform and API key, so it is never printed.
  static QString resolveRefreshTaskKey(const OrderAccount& account, bool isFutures);
  // Each fetch of a refresh gives up after this long, freeing its account.
  static constexpr qint64 kRefreshFetchTimeoutMs = 30'000;
  size_t runningLimitedRefreshCount() const { return static_cast<size_t>(refreshLimiter_.running); }
  size_t queuedLimitedRefreshCount() const { return refreshLimiter_.queue.size(); }
  bool isRefreshDraining(const QString& taskKey) const { return drainingRefreshKeys_.contains(taskKey); }

  // --- The lists' one writer: replaces an account's rows in one list,
  // reconciling them with what is known locally, and notifies once. An empty
  // account key changes nothing. Returns the rows stored for the account.
  ValueList replaceByAccount(ObservableList<Value>& target, const QString& accountKey, const ValueList& rows);
  // A pushed snapshot: as replaceByAccount, then one runtime event per row
  // stored.
  void wsReplaceByAccount(ObservableList<Value>& target, const QString& accountKey, const ValueList& rows);
  // Within 12 s of a push a REST open-order snapshot adds and refreshes rows
  // but removes none.
  void mergeRecentWsOpenOrdersByAccount(ObservableList<Value>& target, const QString& accountKey,
                                        const ValueList& snapshot);
  // One pushed or local row merged into the account's rows of the list.
  void wsUpsertOrderByAccount(ObservableList<Value>& target, const QString& accountKey, const Value& row);
  // Removes the account's rows of the same order and marks it removed.
  void wsRemoveOrderByAccount(ObservableList<Value>& target, const QString& accountKey, const Value& row);
  void wsMarkPositionUpdated(const QString& accountKey);
  static ValueList wsDecorateOrders(const ValueList& rows, const QString& accountKey, const QString& accountLabel,
                                    const QString& platform);
  // An adapter's row for a spot order it just placed, upserted at once.
  void registerOptimisticSpotOpenOrderSubmit(const QString& accountKey, const Value& row);
  // An open order cancelled or removed here must not come back with a
  // snapshot for 12 s.
  void rememberRecentLocalOpenOrderCancel(const QString& accountKey, const Value& row);
  void clearRecentSuppressedOpenOrder(const QString& accountKey, const Value& row);
  bool shouldSuppressRecentOpenOrder(const QString& accountKey, const Value& row,
                                     const ObservableList<Value>& target);
  // The account's own recent local futures rows (submits, amends) that a
  // snapshot does not list yet, kept for 20 s.
  ValueList preserveRecentFuturesOpenOrderSystemRows(const QString& accountKey, const ValueList& rows,
                                                     const ObservableList<Value>& target);
  static bool isRecentFuturesOpenOrderSystemRow(const Value& row, qint64 nowMs);
  static bool isSameFuturesOpenOrderSystemSlot(const Value& a, const Value& b);
  // An empty spot snapshot keeps Binance order lists and resubmits made
  // less than 20 s ago.
  ValueList preserveSpotRowsDuringTransientEmpty(const QString& accountKey, const ValueList& rows,
                                                 const ObservableList<Value>& target);
  static bool shouldPreserveBinanceSpotOptimisticOrderListRow(const Value& row, qint64 nowMs);
  static bool shouldPreserveBinanceSpotTriggerResubmitRow(const Value& row, qint64 nowMs);
  // --- A just-accepted TP or SL price shown at once on the local row; an
  // absent price leaves its leg, one at or below 0 clears it. A miss
  // changes nothing.
  void optimisticallyUpdateFuturesPositionTpSl(const QString& accountKey, const Value& position,
                                               std::optional<double> stopLoss, std::optional<double> takeProfit);
  void optimisticallyUpdateFuturesOpenOrderTpSl(const QString& accountKey, const Value& target,
                                                std::optional<double> stopLoss, std::optional<double> takeProfit);
  void optimisticallyUpdateSpotOpenOrderTpSl(const QString& accountKey, const Value& target,
                                             std::optional<double> stopLoss, std::optional<double> takeProfit);

  // --- Take-profit and stop-loss kept on a futures position (Bybit's
  // trading stop). An absent price keeps its leg, 0 removes it. Never throws.
  QCoro::Task<OrderResult> updateFuturesPositionTpSlByAccountKey(QString accountKey, Value position,
                                                                 QString positionSide,
                                                                 std::optional<double> stopLossPrice, QString symbol,
                                                                 std::optional<double> takeProfitPrice,
                                                                 QString category = {});
  // OKX open-order TP/SL: attached legs amended with their order, else the
  // algo order's triggers; then cues, the row patch and a refresh.
  QCoro::Task<OrderResult> updateOkxOpenOrderTpSlByAccountKey(QString accountKey, Value order,
                                                              std::optional<double> stopLossPrice, QString symbol,
                                                              std::optional<double> takeProfitPrice);
  // Amends an algo order named by its ids; the callers arm cues and patch rows.
  QCoro::Task<OrderResult> amendOkxFuturesAlgoOrderByAccountKey(QString accountKey, std::optional<QString> algoId,
                                                                std::optional<QString> clientAlgoId,
                                                                std::optional<double> stopLossPrice, QString symbol,
                                                                std::optional<double> takeProfitPrice);
  // The local half alone, for a position TP/SL placed by other means.
  void registerPendingFuturesPositionTpSlProtection(const QString& accountKey, const Value& position,
                                                    std::optional<double> stopLoss, std::optional<double> takeProfit);
  // The cue memory: a just-set TP/SL or amended price, confirmed by a cue
  // within 30 s and shown over stale snapshots for 120 s. A new remember
  // under the same key replaces the old one.
  void rememberPendingPositionTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& position, double price);
  void rememberPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& order, double price);
  void rememberRecentAmendedOpenOrderPrice(const QString& accountKey, const Value& order, double price);
  void clearPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& order);
  void clearRecentAmendedOpenOrderPriceCue(const QString& accountKey, const Value& order);
  struct RememberedPrice {
    double price = 0.0;
    qint64 atMs = 0;
    bool operator==(const RememberedPrice&) const = default;
  };
  std::optional<RememberedPrice> pendingTpSlCue(const QString& key) const;
  std::optional<RememberedPrice> pendingTpSlDisplay(const QString& key) const;
  std::optional<RememberedPrice> recentAmendedOpenOrderPrice(const QString& key) const;
  void setTpSlFollowUps(OrderTpSlFollowUps followUps);

  qint64 latestWsPositionUpdateAt(const QString& accountKey) const { return latestWsPositionAtMs_.value(accountKey); }
  qint64 latestWsOpenOrderUpdateAt(const QString& accountKey) const { return latestWsOpenOrderAtMs_.value(accountKey); }

  BroadcastStream<OrderServiceRuntimeEvent>& runtimeEventStream() { return runtimeEvents_; }
  // Copies the payload, fills "platform", "accountKey" and "marketType" where
  // absent, adds the placing strategy's mount id, and publishes it stamped
  // with the current time. A closed stream drops it.
  void emitRuntimeEvent(const QString& accountKey, OrderServiceRuntimeEventKind kind, OrderMarketType marketType,
                        const Value& payload, const QString& platform);
  // Notes every identity of a request (and of its result) placed by a
  // strategy mount, under its platform and account.
  void rememberBlueprintOrderAttribution(const OrderAccount& account, const OrderRequest& request,
                                         const OrderResult* result = nullptr);
  // The mount that placed the order a payload names; "" when none.
  QString resolveBlueprintMountIdByPayload(const QString& platform, const QString& accountKey, const Value& payload,
                                           int depth = 0) const;
  size_t attributionCount() const { return blueprintMountIdByOrderRef_.size(); }

  // The order lists, each holding the rows of all accounts, newest first.
  ObservableList<Value> spotOpenOrders;
  ObservableList<Value> spotHistoryOrders;
  ObservableList<Value> spotHistoryTrades;
  ObservableList<Value> futuresPositions;
  ObservableList<Value> futuresOpenOrders;
  ObservableList<Value> futuresHistoryOrders;
  ObservableList<Value> futuresHistoryPositions;

  // The newest price of a symbol and the exchange that quoted it.
  struct PositionPrice {
    double price = 0.0;
    QString exchange;
    bool operator==(const PositionPrice&) const = default;
  };
  // Records the newest price of the upper-cased symbol (an empty symbol or a
  // price not above 0 is ignored) and reprices the futures positions of that
  // exact symbol on the exchange whose candle it is (never HTX rows, whose
  // marks come with their own pushes). The list notifies once per call.
  void updatePositionPrice(const QString& symbol, double price, const QString& exchange);
  std::optional<PositionPrice> positionPrice(const QString& symbol) const;
  // "marginRatio" = maintenance margin (else margin) / (balance + unrealised
  // profit), in place; nothing without a positive balance or margin.
  static void applyEquityMarginRatio(Value& row, const QString& accountKey);

  // The hub's last candle close of the symbol, else the last price applied
  // here; none when neither is known.
  std::optional<double> lastKlineClose(const QString& symbol) const;
  // Subscribes the symbol's candles once so its positions keep a mark price;
  // never for HTX or a symbol with other characters than A-Z and 0-9.
  void ensurePositionKlineSubscribed(const QString& platform, const QString& symbol);

  // A chart line dragged just after its order was cancelled here must not
  // come back: a mark lasts 12 s.
  static QString normalizeTradeLineModeToken(const QString& mode);
  static QString resolveCanceledTradeLineOverrideKey(const QString& accountKey, const QString& label,
                                                     JovTradeLineType lineType, const QString& marketType,
                                                     const QString& mode, const QString& symbol);
  void rememberRecentCanceledTradeLine(const QString& key);
  bool shouldSuppressRecentCanceledTradeLineOverride(const QString& accountKey, const JovTradeLine& line,
                                                     const QString& mode, const QString& symbol,
                                                     const QString& marketType);
  bool shouldSuppressPendingTradeLineOverride(const JovTradeLine& line, const QString& mode, const QString& symbol,
                                              const QString& marketType);

  // Account look-ups over the stored account rows.
  static double resolveAccountBalance(const QString& accountKey);
  static QString resolveAccountLabel(const QString& accountKey);
  static std::optional<QString> resolveCurrentLoginAccountKey();
  // Copies of the list's rows of that account (all rows for an empty key).
  static ValueList currentAccountOrders(const ObservableList<Value>& list, const QString& accountKey);
  static bool hasAccountItems(const ObservableList<Value>& list, const QString& accountKey);

  // Request preparation steps of the road.
  static OrderAccount toOrderAccount(const QString& accountKey, const Value& account);
  static OrderRequest normalizeRequestPlatform(const OrderAccount& account, const OrderRequest& request);
  // Mode texts to try against the futures catalog; the last is none (empty).
  static std::vector<QString> resolveFuturesOrderModeCandidates(const OrderRequest& request);
  OrderRequest prepareFuturesOrderRequest(const OrderRequest& request) const;
  std::optional<Value> resolveFuturesSymbolMetaForOrder(const OrderRequest& request) const;
  static OrderRequest normalizeQuantityUnit(const OrderRequest& request);
  // A failure when the futures quantity breaks the symbol's rules.
  std::optional<OrderResult> validateFuturesOrderRequest(const OrderRequest& request) const;
  static std::optional<Value> findAccount(const QString& accountKey);

 private:
  struct RefreshTask {
    std::function<QCoro::Task<void>()> action;
    Completion completion;
  };
  struct RefreshLimiter {
    static constexpr int maxConcurrent = 3;
    int running = 0;
    std::deque<RefreshTask> queue;
  };
  // One current-state or history fetch: its rows, or why there are none.
  struct FetchOutcome {
    ValueList rows;
    bool failed = false;      // threw or timed out: no answer at all
    QList<int> httpStatuses;  // failing HTTP statuses met inside it
    bool keepsOldRows() const { return failed || !httpStatuses.isEmpty(); }
  };
  using Fetch = std::function<QCoro::Task<ValueList>(CallContext)>;

  void registerDefaultAdapters();
  void drainRefreshLimiter();
  QCoro::Task<void> runLimitedRefreshTask(RefreshTask task);
  QCoro::Task<void> drainAccountRefreshQueue(QString taskKey);
  QCoro::Task<void> refreshOrdersForAccountDirect(OrderAccount account, AccountRefreshDemand demand);
  QCoro::Task<void> refreshFutures(OrderAccount account, AccountRefreshDemand demand, TradePlatformService& service);
  QCoro::Task<void> refreshSpot(OrderAccount account, AccountRefreshDemand demand, TradePlatformService& service);
  QCoro::Task<FetchOutcome> safeFetch(Fetch fetch, QString scope);
  using FetchMember = QCoro::Task<ValueList> (TradePlatformService::*)(SecretText, SecretText, SecretText, CallContext);
  // Starts one of the service's list fetches with the account's credentials.
  QCoro::Task<FetchOutcome> startFetch(TradePlatformService& service, const OrderAccount& account, FetchMember member,
                                       QString scope);
  ValueList buildDecoratedFuturesPositions(const ValueList& rows, const QString& accountKey, const QString& label,
                                           const QString& platform);
  void writeFuturesPositions(const QString& accountKey, const QString& platform, const AccountRefreshDemand& demand,
                             const ValueList& next, const QString& source, qint64 startedAt);
  bool shouldSkipRecentFuturesPositionRestWrite(const QString& accountKey, bool allowEmptyPositions,
                                                const QString& source, const ValueList& next, qint64 startedAt);
  ValueList filterRecentSuppressedOpenOrdersSnapshot(const QString& accountKey, const QString& scope,
                                                     const ValueList& rows, const ObservableList<Value>& list);
  bool shouldKeepBybitSpotOpenOrdersOnTransientEmpty(const QString& accountKey, bool allowEmpty,
                                                     const ValueList& snapshot);
  void writeOpenOrderSnapshot(ObservableList<Value>& target, const QString& accountKey, const QString& platform,
                              bool allowEmpty, const ValueList& snapshot, bool keepOnEmpty);
  void optimisticallyUpdateOpenOrderTpSl(ObservableList<Value>& list, const QString& accountKey, const Value& target,
                                         std::optional<double> stopLoss, std::optional<double> takeProfit);
  bool isOpenOrderList(const ObservableList<Value>& list) const {
    return &list == &futuresOpenOrders || &list == &spotOpenOrders;
  }
  bool isSpotList(const ObservableList<Value>& list) const {
    return &list == &spotOpenOrders || &list == &spotHistoryOrders || &list == &spotHistoryTrades;
  }
  QString attributionKey(const QString& platform, const QString& accountKey, const QString& id) const;
  void forgetEndedOrderAttribution(const QString& platform, const QString& accountKey,
                                   OrderServiceRuntimeEventKind kind, const Value& payload);

  QCoro::Task<void> refreshRecordsAfterAction(OrderAccount account, OrderMarketType marketType);
  // The accepted change's refresh requests (positions too when `snapshot`).
  void followUpAcceptedTpSl(const QString& accountKey, bool snapshot, bool allowEmptyOpenOrders);
  // The account and exchange service a TP/SL change goes to, or the failure
  // that stops it: no account, no price (`emptyCode`), an unknown exchange.
  struct TpSlTarget {
    Value account;
    QString platform;  // trimmed
    TradePlatformService* service = nullptr;
  };
  static std::optional<OrderResult> resolveTpSlTarget(const QString& accountKey, bool anyPrice,
                                                      const QString& emptyCode, TpSlTarget& target);
  void rememberPendingTpSlCue(const QString& key, double price);

  BroadcastStream<OrderServiceRuntimeEvent> runtimeEvents_;
  // platform|accountKey|order identity -> the strategy mount that placed it.
  QHash<QString, QString> blueprintMountIdByOrderRef_;
  QHash<QString, double> lastPriceBySymbol_;      // upper-case symbol -> last known price
  QHash<QString, PositionPrice> positionPrices_;  // by upper-cased symbol
  QSet<QString> positionKlineSymbols_;            // candle streams subscribed for positions

  // Marks that keep concurrent refreshes and pushes apart; each reader drops
  // the expired entries it meets. Times are epoch ms.
  QSet<QString> wsFuturesRefreshInFlight_;
  QSet<QString> wsOpenOrdersRefreshAgainAllowEmpty_;
  QSet<QString> wsSnapshotRefreshAgain_;
  QSet<QString> wsSnapshotRefreshAgainAllowEmpty_;
  QSet<QString> fastPositionRefreshInFlight_;
  QHash<QString, qint64> latestWsPositionAtMs_;          // account key
  QHash<QString, qint64> recentPositionCloseAtMs_;       // position-side key, 12 s
  QHash<QString, qint64> latestWsOpenOrderAtMs_;         // account key, 12 s
  QHash<QString, qint64> recentLocalCancelAtMs_;         // lifecycle key, 5 s
  QHash<QString, qint64> recentSuppressedOpenOrderAtMs_;  // lifecycle key, 12 s
  QHash<QString, qint64> recentCanceledTradeLineAtMs_;   // cancelled-line key, 12 s
  QHash<QString, double> amendedOpenOrderPrice_;         // open-order key
  QHash<QString, qint64> amendedOpenOrderPriceAtMs_;     // 120 s
  QHash<QString, qint64> pendingLimitAmendCueAtMs_;      // 30 s
  QHash<QString, double> pendingTpSlCuePrice_;           // cue key
  QHash<QString, qint64> pendingTpSlCueAtMs_;            // 30 s
  QHash<QString, double> pendingTpSlDisplayPrice_;
  QHash<QString, qint64> pendingTpSlDisplayAtMs_;        // 120 s
  QHash<QString, double> protectedPositionTpSlPrice_;
  QHash<QString, qint64> protectedPositionTpSlAtMs_;
  QHash<QString, int> bybitSpotOpenOrderEmptySnapshotStreak_;  // "BYBIT::" + account key

  OrderTpSlFollowUps tpSlFollowUps_;
  RefreshLimiter refreshLimiter_;
  QSet<QString> drainingRefreshKeys_;
  QHash<QString, AccountRefreshDemand> refreshDemands_;  // task key -> merged demand not yet started
  QHash<QString, std::vector<Completion>> refreshWaiters_;
  QHash<QString, OrderAccount> refreshAccounts_;          // task key -> the latest request's account
  // Registry key -> (market -> adapter), both in registration order.
  std::vector<std::pair<QString, std::vector<std::pair<OrderMarketType, AdapterPtr>>>> adapters_;
  // Last, so its guards expire before anything else goes.
  Lifetime lifetime_;
};

}  // namespace kw
