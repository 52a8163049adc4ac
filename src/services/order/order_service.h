#pragma once

#include "services/order/cues/order_lifecycle_marks.h"
#include "common/models/order_models.h"
#include "services/platform/order_platform_adapter.h"
#include "services/platform/user_stream_order_port.h"
#include "services/system/audio_service.h"
#include "services/order/cues/order_sound_cues.h"
#include "services/platform/entry_tpsl_hold.h"
#include "services/order/positions/order_position_tpsl.h"
#include "services/transport/web_socket_frame.h"
#include "services/order/positions/order_position_tpsl_updates.h"
#include "services/order/order_service_runtime_event.h"
#include "services/platform/rows/order_move_guard.h"
#include "services/platform/order_modify_paths.h"
#include "services/platform/order_modify_port.h"
#include "services/platform/trade_line_limit_modify_context.h"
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
#include <variant>
#include <vector>

namespace kw {

class CallContext;
class TradePlatformService;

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
class OrderService : public Service, public UserStreamOrderPort {
  friend class OrderServiceModifyPort;

 public:
  using AdapterPtr = std::shared_ptr<OrderPlatformAdapter>;

  // Installs the user-stream port's look-up: the account streams and the
  // exchanges' pushes reach whichever order service the registry holds.
  OrderService();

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
  // `prepared`: the request has just passed prepareOrderRequest.
  QCoro::Task<OrderResult> submitOrder(OrderAccount account, OrderRequest request, bool prepared = false);
  // The road's checks and normalisation of a request, in place: the refusal
  // submitOrder would give, or none. A move runs them before it cancels.
  std::optional<OrderResult> prepareOrderRequest(const OrderAccount& account, OrderRequest& request) const;
  // The road past its checks, for a request prepareOrderRequest has just
  // passed: a move's new order is checked once, before the cancel.
  QCoro::Task<OrderResult> submitPreparedOrderByAccountKey(QString accountKey, OrderRequest request);

  // --- Moves of an open order's limit or trigger price (modify/): the
  // checks, the exchanges' own modifies in a fixed order, else cancel and
  // resubmit. Never throws; every refusal is a failed result.
  QCoro::Task<OrderResult> modifyLimitOrderPriceByAccountKeyImpl(QString accountKey, bool isFutures, Value order,
                                                                 double newPrice);
  QCoro::Task<TradeLineFastPathResult> tryFastModifyTradeLineLimitOrder(TradeLineLimitModifyContext context);
  QCoro::Task<OrderResult> modifyTradeLineLimitOrderByResubmit(TradeLineLimitModifyContext context,
                                                               bool retryBinanceUnknownOrderOnce = true);
  void handleTradeLineLimitResubmitSuccess(const TradeLineLimitModifyContext& context, const Value& extra,
                                           const QString& clientOrderId, const OrderResult& submit);
  void collapseBinanceSpotTriggerOpenOrdersByTradeLineSlot(const QString& accountKey, const Value& newRow,
                                                           const Value& oldRow, const QString& groupKey);
  // The checks of a move in their order and the record the move carries;
  // the refusal of the first check that fails. Changes nothing.
  std::variant<TradeLineLimitModifyContext, OrderResult> resolveTradeLineLimitModifyContext(const QString& accountKey,
                                                                                            bool isFutures,
                                                                                            const Value& order,
                                                                                            double newPrice) const;
  // What the new order of a resubmit carries beyond the request's fields;
  // the HTX futures trigger keys are the resubmit's own.
  static Value buildLimitOrderModifyExtra(bool isFutures, const Value& order, const QString& platform,
                                          const QString& positionSide);
  // "gte", "lte" or empty.
  static QString resolveHtxSpotTriggerOperatorForModify(const Value& order);
  static QString resolveBinanceSpotTriggerMainTradeLineGroupKey(const Value& order);
  // Epoch milliseconds, then the microseconds modulo 100000 in five digits.
  static QString makeHtxSpotTriggerClientOrderId();
  // The order road's own checks of a resubmit's new order, run before the
  // cancel: a request the road would refuse never costs the old order. The
  // request passed is left as the road prepares it.
  std::optional<OrderResult> precheckTradeLineResubmit(const TradeLineLimitModifyContext& context,
                                                       OrderRequest& request) const;
  // One move per order at a time, whichever screen starts it.
  OrderMoveGuard& moveGuard() { return moveGuard_; }
  // The exchange's own modify paths, made from its registration on first
  // use and kept; null when its registration installs none.
  OrderModifyPaths* modifyPathsOf(const QString& platform);
  // A second move of an order while one runs.
  static OrderResult moveInProgress(const QString& platform);
  // What a move reports when the service closed while its cancel ran: a
  // cancel that went through is no moved order; a failed one stands.
  static OrderResult cancelOutcomeAfterClose(const OrderResult& cancel, const QString& platform);
  // A move that cancelled the order but could not place it again: the
  // refusal's code, a message that says so with the exchange's reason, and
  // the account's open orders refreshed at once. Nothing is resent.
  OrderResult cancelledNotReplaced(const QString& accountKey, bool isFutures, const OrderResult& refused);
  // A futures protective leg moved where the exchange holds two of a kind:
  // the new leg is placed first and the old one cancelled once it stands,
  // so a refused placement leaves the position as it was. A failed cancel
  // leaves both standing: the result says so, naming the leg, and the
  // lists are refreshed; an old leg gone meanwhile gives the cancel's result.
  // A failed cancel of an order that is no longer open (filled, cancelled,
  // or unknown to the exchange), as the cancel's answer or its look-up says.
  static bool isCancelFailureForGoneOrder(const OrderResult& cancel);
  QCoro::Task<OrderResult> placeLegThenCancelOld(QString accountKey, Value cancelRow, OrderRequest request,
                                                 bool isTakeProfit);

  // The adapter's order connection key, or none without an adapter.
  QCoro::Task<std::optional<QString>> warmupOrderWs(OrderAccount account, OrderMarketType marketType) override;
  QCoro::Task<void> preloadOrderContext(OrderAccount account, std::optional<double> leverage,
                                        OrderMarketType marketType, QString symbol);
  // Reloads the account's spot or futures lists from its exchange. Requests
  // for one account and market coalesce into one pending demand; at most
  // three limited refreshes run at once. Completes when every demand pending
  // for the account and market has run; never fails.
  QCoro::Task<void> refreshOrdersForAccount(OrderAccount account, bool isFutures, RefreshOptions options = {}) override;
  // Coalescing key: trimmed account key, "|" and "F" or "S"; an account
  // without a key uses its platform and API key, so it is never printed.
  static QString resolveRefreshTaskKey(const OrderAccount& account, bool isFutures);
  // --- Futures refreshes that pushes, cancels and TP/SL changes ask for.
  // Each starts at once; requests of the same kind for an account while one
  // runs fold into at most one follow-up run.
  void wsScheduleFuturesOpenOrdersRefresh(const QString& accountKey, bool allowEmptyOpenOrders = false);
  void wsScheduleFuturesSnapshotRefresh(const QString& accountKey, bool skipPositions = false) {
    scheduleFuturesSnapshotRefresh(accountKey, false, skipPositions);
  }
  // Positions only (open orders stand); a request with skipPositions
  // alone never causes a follow-up run.
  void scheduleFuturesSnapshotRefresh(const QString& accountKey, bool allowEmptyPositions = false,
                                      bool skipPositions = false);
  // Positions fetched at once, outside the queue and its limit; a request
  // while one runs for the account is dropped.
  void wsScheduleFuturesPositionFastRefresh(const QString& accountKey, bool allowEmptyPositions = false) {
    scheduleFuturesPositionFastRefresh(accountKey, allowEmptyPositions);
  }
  void scheduleFuturesPositionFastRefresh(const QString& accountKey, bool allowEmptyPositions);
  // Never throws; a failed fetch or a push newer than its start keeps the rows.
  QCoro::Task<void> refreshFuturesPositionsOnlyFast(OrderAccount account, bool allowEmptyPositions);
  // Open orders and histories through the limiter; false for an unknown
  // account, else true once the refresh ended.
  QCoro::Task<bool> refreshFuturesByAccountKey(QString accountKey);
  bool isFuturesRefreshScheduled(const QString& key) const { return wsFuturesRefreshInFlight_.contains(key); }
  bool isFastPositionRefreshRunning(const QString& accountKey) const {
    return fastPositionRefreshInFlight_.contains(accountKey);
  }
  // Each fetch of a refresh gives up after this long, freeing its account.
  static constexpr qint64 kRefreshFetchTimeoutMs = 30'000;
  size_t runningLimitedRefreshCount() const { return static_cast<size_t>(refreshLimiter_.running); }
  size_t queuedLimitedRefreshCount() const { return refreshLimiter_.queue.size(); }
  bool isRefreshDraining(const QString& taskKey) const { return drainingRefreshKeys_.contains(taskKey); }

  // --- The lists' one writer: replaces an account's rows in one list,
  // reconciling them with what is known locally, and notifies once. An empty
  // account key changes nothing. Returns the rows stored for the account.
  // `changedOnly`: the rows are the account's listed rows with the one at
  // that index changed or added, so only it is collapsed against the rest.
  ValueList replaceByAccount(ObservableList<Value>& target, const QString& accountKey, const ValueList& rows,
                             std::optional<size_t> changedOnly = std::nullopt);
  // A pushed snapshot: as replaceByAccount, then one runtime event per row
  // stored.
  void wsReplaceByAccount(ObservableList<Value>& target, const QString& accountKey, const ValueList& rows);
  // Within 12 s of a push a REST open-order snapshot adds and refreshes rows
  // but removes none.
  void mergeRecentWsOpenOrdersByAccount(ObservableList<Value>& target, const QString& accountKey,
                                        const ValueList& snapshot);
  // One pushed or local row merged into the account's rows of the list.
  void wsUpsertOrderByAccount(ObservableList<Value>& target, const QString& accountKey, const Value& row);
  // One pushed fill into the account's spot trades: keyed by its "tradeId"
  // with the symbol, so the fills of one order stay apart; a fill without a
  // trade id goes the order road above.
  void wsUpsertTradeByAccount(const QString& accountKey, const Value& row);
  // Removes the account's rows of the same order and marks it removed.
  void wsRemoveOrderByAccount(ObservableList<Value>& target, const QString& accountKey, const Value& row);
  void wsMarkPositionUpdated(const QString& accountKey);
  static ValueList wsDecorateOrders(const ValueList& rows, const QString& accountKey, const QString& accountLabel,
                                    const QString& platform);
  // An adapter's row for a spot order it just placed, upserted at once.
  void registerOptimisticSpotOpenOrderSubmit(const QString& accountKey, const Value& row);
  // --- User-stream entry points. Every private stream message: the
  // exchange service translates it (writing through the entry points), then
  // it is published as a raw event. Never throws.
  void ingestUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures,
                         const QString& platform) override;
  // A map is copied; anything else becomes {"raw": its text}.
  static Value runtimePayloadFromDynamic(const Value& value);
  static QString wsResolveAccountLabel(const QString& accountKey) { return resolveAccountLabel(accountKey); }
  // Whether a zero-quantity push may leave the row this terminal inserted
  // after an opening order: only within 20 s of it and not just closed.
  bool wsShouldPreserveRecentOptimisticFuturesPositionOnZero(const QString& accountKey,
                                                             const std::optional<Value>& row);
  // The "order opened" cue for a new open-order row of the active account.
  void maybePlayOpenOrderCue(const QString& accountKey, const Value& row, const ObservableList<Value>& target);
  void rememberRecentFuturesPositionClose(const QString& accountKey, const Value& row);
  // A pushed removal: the order may not come back for 12 s.
  void rememberRecentWsRemovedOpenOrder(const QString& accountKey, const Value& row);
  // An open order cancelled or removed here must not come back with a
  // snapshot for 12 s.
  void rememberRecentLocalOpenOrderCancel(const QString& accountKey, const Value& row);
  void clearRecentSuppressedOpenOrder(const QString& accountKey, const Value& row);
  bool shouldSuppressRecentOpenOrder(const QString& accountKey, const Value& row,
                                     const ObservableList<Value>& target);
  // The passes of a replacement edit `rows` in place; `listed` holds the
  // account's rows the target lists now.
  // The account's own recent local futures rows (submits, amends) that a
  // snapshot does not list yet, kept for 20 s.
  void preserveRecentFuturesOpenOrderSystemRows(const QString& accountKey, ValueList& rows, const ValueList& listed,
                                                const ObservableList<Value>& target);
  static bool isRecentFuturesOpenOrderSystemRow(const Value& row, qint64 nowMs);
  static bool isSameFuturesOpenOrderSystemSlot(const Value& a, const Value& b);
  // An empty spot snapshot keeps Binance order lists and resubmits made
  // less than 20 s ago.
  void preserveSpotRowsDuringTransientEmpty(const QString& accountKey, ValueList& rows, const ValueList& listed,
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

  // --- Prices just set by a modify, shown over stale rows for 120 s, and
  // their cues, confirmable for 30 s. Keys are the rows' open-order, pending
  // order cue and pending position cue keys.
  void rememberRecentAmendedOpenOrderPrice(const QString& accountKey, const Value& row, double price);
  void clearRecentAmendedOpenOrderPriceCue(const QString& accountKey, const Value& row);
  // A price of 0 remembers a removed leg.
  void rememberPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row, double price);
  void clearPendingOrderTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row);
  void rememberPendingPositionTpSlCue(const QString& accountKey, bool isTakeProfit, const Value& row, double price);
  // A copy of the row with the remembered prices it does not show yet; only
  // for the two open-order lists and a non-empty account key.
  Value applyRecentAmendedOpenOrderPriceIfNeeded(const QString& accountKey, const Value& row,
                                                 const ObservableList<Value>& target);
  static bool usesTriggerAsPrimaryOpenOrderDisplayPrice(const Value& row);
  // Whether the exchange's pushes or another path already sound this list's
  // cues; the item's platform wins over the account's.
  bool shouldSkipWsAudioCue(const QString& accountKey, const ObservableList<Value>& target,
                            const Value* item = nullptr);
  bool hasRecentPendingOpenOrderCue(const QString& accountKey, const Value& row) const;
  // True once, when a fresh pending cue is confirmed by the price.
  bool consumePendingTpSlCueIfMatched(const QString& key, double price);
  bool consumePendingLimitAmendCueIfMatched(const QString& key, double price);

  // --- TP/SL legs waiting for a futures entry order to fill, held by the
  // exchange's own hold (order_service_entry_tpsl.cpp). The Binance entries
  // route to Binance's hold; without one they do nothing and hold nothing.
  // A record replaces the account's record of the same group or main client
  // algo id; records last 24 h. The account's listed entry order shows the
  // legs at once; when none does, its futures open orders are refreshed.
  void registerPendingBinanceFuturesTriggeredTpSl(PendingEntryTpSl record, bool refreshOpenOrdersWhenUnpatched = true);
  void cleanupExpiredPendingBinanceFuturesTriggeredTpSl(const QString& accountKey);
  std::vector<PendingEntryTpSl> pendingBinanceFuturesTriggeredTpSl(const QString& accountKey) const;
  bool matchesPendingBinanceTriggeredTpSlMainOrder(const Value& row, const PendingEntryTpSl& record) const;
  // Copies of the rows; a Binance entry order shows its pending legs and
  // "pendingAttachTpSl", never over a price the exchange reports.
  ValueList decoratePendingBinanceTriggeredTpSlOpenOrders(const QString& accountKey, const ValueList& rows) const;
  // An entry order's update arms its record, a conditional entry's update
  // arms or ends it, an increase of its symbol and side sends an armed
  // record's legs, TP then SL.
  void wsHandleBinanceFuturesTriggeredTpSlOrderUpdate(const QString& accountKey, const Value& update);
  void wsHandleBinanceFuturesTriggeredTpSlAlgoUpdate(const QString& accountKey, const Value& update);
  void wsHandleBinanceFuturesTriggeredTpSlPositionDelta(const QString& accountKey, const Value& next,
                                                        const std::optional<Value>& previous);
  QCoro::Task<void> submitPendingBinanceFuturesTriggeredTpSl(Value position, PendingEntryTpSl record);
  // After the entry order itself failed: its group's or main client algo
  // id's records go.
  void dropPendingBinanceFuturesTriggeredTpSl(const QString& accountKey, const QString& groupId,
                                              const QString& mainClientAlgoId);
  // The hold of the exchange of this name (blanks and case aside), made on
  // first use; null when its registration installs none.
  EntryTpSlHold* entryTpSlHold(const QString& platform) override;
  // The lists' own form of an account key ("id:1" where a window passes
  // "Binance:id:1"): records, and the rows written for them, live under it
  // alone, so the lists' refreshes replace them.
  static QString pendingTpSlAccountKey(const QString& accountKey);
  // The hold already made for that exchange, or null.
  const EntryTpSlHold* madeEntryTpSlHold(const QString& platform) const;
  // The submit road's part: an opening futures entry's legs held by its
  // exchange's hold before it leaves (none when it holds nothing), settled
  // by the answer, dropped when the submit threw.
  std::optional<PendingEntryTpSl> holdEntryTpSl(const OrderAccount& account, OrderRequest& request);
  void settleHeldEntryTpSl(const OrderRequest& request, const PendingEntryTpSl& held, const OrderResult& result);
  void dropHeldEntryTpSl(const OrderRequest& request, const PendingEntryTpSl& held);
  // An account's futures open orders about to be stored, and a cancel the
  // exchange confirmed, as each made hold sees them.
  void entryTpSlHoldsSeeOpenOrders(const QString& accountKey, ValueList& openOrders);
  void entryTpSlHoldsSeeCancel(const QString& accountKey, const Value& order, const Value& answer);
  // --- Futures positions between an order and the next snapshot: an
  // optimistic row after an opening market order (kept 20 s unless a
  // snapshot confirms its slot), a just-closed side's rows held back 12 s,
  // and one row per position slot.
  // sentAtMs: when the order went out; a push of its slot since then holds
  // its fill already.
  bool upsertOptimisticFuturesPositionAfterOpeningOrderIfNeeded(const OrderAccount& account,
                                                                const OrderRequest& request, qint64 sentAtMs = 0);
  void clearRecentFuturesPositionCloseAfterOpeningOrderIfNeeded(const OrderAccount& account,
                                                                const OrderRequest& request);
  static bool shouldOptimisticallyUpsertFuturesPosition(const OrderRequest& request);
  static bool isTruthyOrderExtraFlag(const Value& value);
  static QString resolveOptimisticFuturesPositionSide(const QString& platform, const OrderRequest& request,
                                                      const QString& side);
  static QString resolveOptimisticFuturesMarginType(const Value& marginType, const OrderRequest& request);
  static double firstPositiveOrderNumber(const ValueList& values);
  static bool isSameFuturesPositionRow(const Value& row, const QString& positionSide, const QString& side,
                                       const QString& symbol);
  void markRecentFuturesPositionClose(const QString& accountKey, const QString& positionSide, const QString& side,
                                      const QString& symbol);
  bool shouldSuppressRecentClosedFuturesPosition(const QString& accountKey, const Value& row) const;
  void filterRecentClosedFuturesPositions(const QString& accountKey, ValueList& rows,
                                          const ObservableList<Value>& target);
  void cleanupExpiredRecentFuturesPositionCloseMarks();
  // Account, "|", normalised symbol, "|", "LONG" or "SHORT"; empty when any
  // part is.
  static QString resolveRecentFuturesPositionCloseKey(const QString& accountKey, const QString& positionSide,
                                                      const QString& side, const QString& symbol);
  static QString resolveRecentFuturesPositionSideKey(const QString& positionSide, const QString& side);
  void preserveRecentOptimisticFuturesPositions(const QString& accountKey, ValueList& rows, const ValueList& listed,
                                                const ObservableList<Value>& target);
  // A position row that tells no leverage keeps the one its slot showed (set
  // with the order, or told by an earlier answer) until the exchange tells one.
  static void carryKnownFuturesLeverage(ValueList& rows, const ValueList& listed);
  static ValueList deduplicateFuturesPositionRows(const ValueList& rows);
  static Value mergeFuturesPositionRowsPreferReal(const Value& a, const Value& b);
  static bool isSameFuturesPositionSlot(const Value& a, const Value& b);
  static bool isBybitOneWayPosition(const Value& row);

  // --- Take-profit and stop-loss of futures positions. The sync re-derives
  // the account's positions' values from its open orders and stores them
  // through the one writer; with `preserveExistingWhenMissing` a value the
  // orders lack is kept as the restore rules allow.
  void syncPositionsTpSl(const QString& accountKey, bool preserveExistingWhenMissing = false);
  void wsSyncPositionsTpSl(const QString& accountKey, bool preserveExistingWhenMissing = false);
  // The sync after a push of these orders: only the positions of their
  // symbols, all that the push can change, since a position's values come
  // from the orders of its own symbol; the list is written only when one of
  // those positions' values changed. An order without a symbol syncs all.
  void wsSyncPositionsTpSlForOrders(const QString& accountKey, const ValueList& pushedOrders);
  // The platforms whose refreshes keep a value the open orders lack: OKX,
  // Binance, Bybit, HTX and Bitget.
  static bool preservesPositionTpSlWhenMissing(const QString& platform);
  // Fills, in place, prices the new rows lack from the capture of the rows
  // before: OKX always, HTX never, Binance, Bybit and Bitget through a 12 s
  // record. An expired Binance record is armed again only while an open
  // order of the account and symbol still carries the price.
  void restoreExistingPositionTpSlIfMissing(const QString& accountKey, ValueList& positions,
                                            const PositionTpSlCapture& capture);
  // A live record's price over a differing one on Bybit and Bitget rows.
  void applyRecentProtectedPositionTpSlIfNeeded(ValueList& positions, const QString& accountKey);
  bool shouldAutoSeedBitgetPositionTpSl(const QString& accountKey, const QString& platform, const Value& position) const;
  bool isPositionTpSlPriceStillOrdered(const QString& accountKey, const Value& position, double price) const;
  // --- Take-profit and stop-loss kept on a futures position (Bybit's
  // trading stop). An absent price keeps its leg, 0 removes it. Never throws.
  QCoro::Task<OrderResult> updateFuturesPositionTpSlByAccountKey(QString accountKey, Value position,
                                                                 QString positionSide,
                                                                 std::optional<double> stopLossPrice, QString symbol,
                                                                 std::optional<double> takeProfitPrice,
                                                                 QString category = {});
  // OKX's own TP/SL amends, handed to the OKX modify paths ("not available"
  // while its registration installs none). An open order's: attached legs
  // amended with their order, else the algo order's triggers; then cues, the
  // row patch and a refresh.
  QCoro::Task<OrderResult> updateOkxOpenOrderTpSlByAccountKey(QString accountKey, Value order,
                                                              std::optional<double> stopLossPrice, QString symbol,
                                                              std::optional<double> takeProfitPrice);
  // Amends an algo order named by its ids; the callers arm cues and patch rows.
  QCoro::Task<OrderResult> amendOkxFuturesAlgoOrderByAccountKey(QString accountKey, std::optional<QString> algoId,
                                                                std::optional<QString> clientAlgoId,
                                                                std::optional<double> stopLossPrice, QString symbol,
                                                                std::optional<double> takeProfitPrice);
  // A spot order's TP/SL: an absent leg stays, 0 clears it.
  QCoro::Task<OrderResult> updateOkxSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                  std::optional<double> stopLossPrice, QString symbol,
                                                                  std::optional<double> takeProfitPrice);

  // --- Moves of a take-profit or stop-loss (modify/): routed by target
  // (futures order, futures position, spot order) and exchange.
  QCoro::Task<OrderResult> modifyTpSlPriceByAccountKeyImpl(QString accountKey, bool isFutures, bool isPosition,
                                                           bool isTakeProfit, Value row, double newPrice);
  // Both legs of a Bybit spot order set at once (0 drops a leg), by Bybit's
  // modify paths; "not supported" when its registration installs none.
  QCoro::Task<OrderResult> updateBybitSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row, QString symbol,
                                                                    double stopLoss, double takeProfit);
  // Both legs of a Binance spot order set at once: 0 drops a leg, both 0
  // leave the working order without a list. Binance's own paths do it.
  QCoro::Task<OrderResult> updateBinanceSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row, QString symbol,
                                                                      double stopLoss, double takeProfit);
  // Where a dragged TP/SL line goes: a futures open order's leg, a futures
  // position's leg or a spot open order's leg.
  enum class TpSlLineTarget { futuresOrder, futuresPosition, spotOrder };
  // Hands the move to its exchange's path for that target, or answers that
  // the exchange has none.
  QCoro::Task<OrderResult> changeTpSlThroughPaths(TpSlLineTarget target, TpSlMove move);
  // The refusal text of a price that is no positive number, filled with the
  // exchange, leg, side and the price the line is judged against.
  static QString invalidTpSlPriceMessage(const QString& platform, bool isTakeProfit, const Value& row, double newPrice,
                                         double basePrice);
  // A dragged leg of an entry order that has not fired: its pending record
  // is rewritten at the new price; none when it has no record.
  std::optional<OrderResult> updatePendingTriggeredTpSlOfOrder(const Value& account, const QString& accountKey,
                                                               bool isTakeProfit, const Value& row, double newPrice);
  std::optional<OrderResult> updatePendingTriggeredTpSlOfPosition(const Value& account, const QString& accountKey,
                                                                  bool isTakeProfit, const Value& position,
                                                                  double newPrice);
  // The local half alone, for a position TP/SL placed by other means.
  void registerPendingFuturesPositionTpSlProtection(const QString& accountKey, const Value& position,
                                                    std::optional<double> stopLoss, std::optional<double> takeProfit);
  // What the cue memory holds (its writers are above): a just-set TP/SL or
  // amended price, confirmed by a cue within 30 s and shown over stale
  // snapshots for 120 s.
  struct RememberedPrice {
    double price = 0.0;
    qint64 atMs = 0;
    bool operator==(const RememberedPrice&) const = default;
  };
  std::optional<RememberedPrice> pendingTpSlCue(const QString& key) const;
  std::optional<RememberedPrice> pendingTpSlDisplay(const QString& key) const;
  std::optional<RememberedPrice> recentAmendedOpenOrderPrice(const QString& key) const;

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
  std::vector<Value> spotOpenOrderRows() override { return spotOpenOrders.items(); }
  // --- The exchanges' push records and reads (order_service_stream_updates.cpp).
  void apply(const OrderStreamUpdate& update) override;
  const std::vector<Value>& rowsOf(OrderRowList list) const override;
  ValueList decorateRows(const ValueList& rows, const QString& accountKey, const QString& platform) const override;
  void setEquityMarginRatio(Value& row, const QString& accountKey) const override;
  std::optional<double> lastCandleClose(const QString& symbol) const override;
  void subscribePositionCandles(const QString& platform, const QString& symbol) override;
  bool keepsRecentOptimisticPositionOnZero(const QString& accountKey, const std::optional<Value>& row) override;
  AdapterPtr registeredAdapter(const QString& platform, OrderMarketType marketType) const override;
  ObservableList<Value>& listOf(OrderRowList list);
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

  // What the removals, cancels and take-profit/stop-loss changes call in
  // the parts of the service that own the refreshes, the position
  // take-profit/stop-loss projection and the row identities. onInit wires
  // them to the service itself; tests replace them. An empty hook does
  // nothing (answers false).
  struct ListHooks {
    std::function<void(const QString& accountKey, bool allowEmptyOpenOrders)> scheduleFuturesOpenOrdersRefresh;
    std::function<void(const QString& accountKey)> scheduleFuturesSnapshotRefresh;
    std::function<void(const QString& accountKey, bool preserveExistingWhenMissing)> syncPositionsTpSl;
    // HTX and OKX rows that name one order by different ids.
    std::function<bool(const QString& platform, const Value& row, const Value& order)> isSameOrderIdentity;
    // The spot refresh after a cancel: allow an empty open-order answer, no
    // histories, past the global limit. Not awaited.
    std::function<void(const OrderAccount& account)> refreshSpotOrdersAfterCancel;
    // The exchange's order-list cancel by list id, else list client id; an
    // answer map as the cancels give. Without it the cancel is "not
    // available".
    std::function<QCoro::Task<Value>(OrderAccount account, QString symbol, QString orderListId,
                                     QString listClientOrderId)>
        cancelBinanceSpotOrderList;
  };
  void setListHooks(ListHooks hooks) { hooks_ = std::move(hooks); }
  // A control flag of a row: the boolean true or the text "true".
  static bool isTrueFlag(const Value& value);

  // Takes the order's row (by order key, and the HTX/OKX identities) out of
  // the account's rows; only a removal plays the cancel cue and emits
  // "orderRemoved" with the given row.
  void removeOrderByAccount(ObservableList<Value>& list, const QString& accountKey, const Value& order);
  // A local removal is not a snapshot: the account's remaining rows are
  // written in one assignment where its first row stood, never filtered or
  // brought back by the reconciliation of replaceByAccount.
  void writeAccountRowsAsTheyAre(ObservableList<Value>& list, const QString& accountKey, const ValueList& rows);
  OrderMarketType marketOfList(const ObservableList<Value>& list) const;
  // A local cancel (remembered by rememberRecentLocalOpenOrderCancel)
  // silences the order's next cancel cue for 5 s.
  bool consumeRecentLocalOpenOrderCancel(const QString& accountKey, const Value& order);
  // A Binance spot trigger row stays while a trade-line resubmit of its slot
  // is younger than 20 s, unless the caller forces the removal.
  bool shouldKeepPreservedSpotTriggerRowOnRemove(const QString& accountKey, const ValueList& accountRows,
                                                 const Value& order, const ObservableList<Value>& list);
  static bool isBinanceSpotTriggerRow(const Value& row);
  static QSet<QString> binanceSpotTriggerIdentityTokens(const Value& row);
  static bool isSameBinanceSpotTriggerSlot(const Value& row, const QSet<QString>& tokens, const QString& symbol);
  // Marks the chart lines of a cancelled order (limit or close, TP, SL) so a
  // pending drag of them is dropped for 12 s.
  void rememberRecentCanceledTradeLineOverrides(const QString& accountKey, bool futures, const Value& order);
  static QString formatTradeLineDisplayLabel(const QString& label, const QString& sideTag);
  static QString resolveTradeLineModeForCancel(const Value& row);
  static bool usesTriggerAsPrimarySpotOpenOrderLineForCancel(const Value& row);

  // Cancels one futures open order; a Binance order with its group, legs
  // first. Never throws: an unknown exchange is an "unsupported-platform"
  // failure.
  QCoro::Task<OrderResult> cancelFuturesOrderByAccountKey(QString accountKey, Value order);
  // The same for an account already found.
  QCoro::Task<OrderResult> cancelFuturesOrderOfAccount(Value account, QString accountKey, Value order);
  ValueList resolveGroupedCancelOrders(const QString& accountKey, const Value& order) const;
  bool isOrderStillOpen(const QString& accountKey, const QString& orderKey) const;
  // 0 for take-profit, stop and algo legs, 1 for main orders.
  static int resolveCancelPriority(const Value& row);
  // Cancels one spot open order: a Binance order list in one request, a
  // "jv_spot_tpsl_" group member by member, anything else alone.
  QCoro::Task<OrderResult> cancelSpotOrderByAccountKey(QString accountKey, Value order);
  ValueList resolveGroupedSpotCancelOrders(const QString& accountKey, const Value& order) const;
  static QString resolveSpotOrderGroupKey(const Value& row);
  static bool shouldCancelBinanceSpotOrderList(bool disableGroupedCancel, const Value& order, const QString& upperPlatform);
  std::optional<Value> resolveBinanceSpotOrderListCancelTarget(const QString& accountKey, const Value& order) const;
  ValueList resolveBinanceSpotOrderListCancelMembers(const QString& accountKey, const Value& order,
                                                     const Value& target) const;
  static QString resolveBinanceSpotOrderListBaseGroupIdForCancel(const Value& row);
  // What closing a futures position takes: side is the position's own
  // direction ("BUY" long, "SELL" short).
  struct FuturesPositionClose {
    bool closeAll = false;
    std::optional<QString> mode{};
    QString positionSide{};
    bool quantityInContract = false;
    double quantity = 0.0;
    QString side{};
    QString symbol{};
    std::optional<QString> clientOrderId{};
    Value extra = Value::map();
  };
  // A reduce-only market order the other way on the ordinary road, with the
  // exchanges' close keys in extra; a full close that succeeded marks the
  // position side for 12 s.
  QCoro::Task<OrderResult> closeFuturesPositionByAccountKey(QString accountKey, FuturesPositionClose close);
  static OrderRequest buildFuturesPositionCloseRequest(const QString& platform, const FuturesPositionClose& close);
  // Binance's "unknown order" (-2011, -2013) in a failed cancel's answer.
  static bool isUnknownOrderAnswer(const Value& answer);
  // A failure for an exchange the router cannot reach; none when it can.
  static std::optional<OrderResult> probeExchangeService(const QString& platform);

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
  // A symbol its exchange lists as not trading (halted, delisted, not open
  // yet) takes no new order; an order that only reduces a position goes.
  std::optional<OrderResult> refuseSymbolNotTrading(const OrderRequest& request) const;
  static std::optional<Value> findAccount(const QString& accountKey);

  // Both legs of an open order set at once (0 or less: no leg) by the
  // exchange's own paths; "not supported" when it has none.
  QCoro::Task<OrderResult> setOrderTpSlByPaths(QString platform, bool isFutures, QString accountKey, Value row,
                                               QString symbol, double stopLoss, double takeProfit);
  // Both legs of a Bitget futures open order set at once (0 or less: no
  // leg); Bitget's own paths do it.
  QCoro::Task<OrderResult> updateBitgetOpenOrderTpSlByAccountKey(QString accountKey, Value row, QString symbol,
                                                                 double stopLoss, double takeProfit);
  // Both legs of a Bitget spot order set at once (0 or less: no leg),
  // aligned to the price scale; Bitget's own paths do it.
  QCoro::Task<OrderResult> updateBitgetSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row, QString symbol,
                                                                     double stopLoss, double takeProfit);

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
  void connectFollowUps();
  void drainRefreshLimiter();
  QCoro::Task<void> runLimitedRefreshTask(RefreshTask task);
  QCoro::Task<void> drainAccountRefreshQueue(QString taskKey);
  QCoro::Task<void> refreshOrdersForAccountDirect(OrderAccount account, AccountRefreshDemand demand);
  // Runs one scheduled futures refresh and its follow-up, if one was marked.
  QCoro::Task<void> runScheduledFuturesRefresh(OrderAccount account, RefreshOptions options, QString inFlightKey);
  QCoro::Task<void> runFastPositionRefresh(OrderAccount account, bool allowEmptyPositions);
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
  void overlayRecentOpenOrderPrices(const QString& accountKey, Value& row);
  // Anything remembered that overlayRecentOpenOrderPrices may write.
  bool hasRecentOpenOrderOverlays() const;
  void applyRecentPendingTpSlPriceIfNeeded(const QString& accountKey, Value& row);
  void rememberPendingTpSlPrice(const QString& key, double price);
  OrderCueList cueListOf(const ObservableList<Value>& target) const;
  // The cues a replacement implies, against the list's current rows.
  void playReplacementCues(const ObservableList<Value>& target, const QString& accountKey, const ValueList& rows);
  void maybePlayFuturesPositionCloseCue(const QString& accountKey, const ValueList& rows,
                                        const ObservableList<Value>& target);
  void maybePlayPendingLimitAmendCueFromOpenOrders(const QString& accountKey, const ValueList& rows,
                                                   const ObservableList<Value>& target);
  void maybePlayPendingTpSlCueFromOpenOrders(const QString& accountKey, const ValueList& rows,
                                             const ObservableList<Value>& target);
  void maybePlayPendingTpSlCueFromPositions(const QString& accountKey, const ValueList& rows,
                                            const ObservableList<Value>& target);
  bool isOpenOrderList(const ObservableList<Value>& list) const {
    return &list == &futuresOpenOrders || &list == &spotOpenOrders;
  }
  bool isSpotList(const ObservableList<Value>& list) const {
    return &list == &spotOpenOrders || &list == &spotHistoryOrders || &list == &spotHistoryTrades;
  }
  void maybePlayOpenOrderCancelCue(const QString& accountKey, const Value& order, const ObservableList<Value>& list);
  QCoro::Task<OrderResult> cancelSingleFuturesOrderByAccountKey(Value account, QString accountKey, Value order,
                                                                bool scheduleSnapshotRefresh);
  static ValueList collectGroupMembers(const QString& accountKey, const Value& order, const ObservableList<Value>& list,
                                       const std::function<QString(const Value&)>& groupKeyOf,
                                       const std::function<QString(const Value&)>& memberKeyOf,
                                       const std::function<void(Value&)>& adjust);
  // After a confirmed cancel: the local-cancel mark, the chart-line marks and
  // the row's removal.
  void applyLocalCancel(const QString& accountKey, const Value& order, bool futures, bool removeRow, bool markLines);
  QCoro::Task<OrderResult> cancelBinanceSpotOrderListByAccountKey(Value account, QString accountKey, Value order,
                                                                   Value target, bool suppressSpotSnapshotRefresh);
  // The exact market's adapter cancels; without one the answer says the
  // exchange cannot cancel.
  QCoro::Task<Value> dispatchCancelByPlatform(const Value& account, const QString& accountKey, const Value& order,
                                              const QString& platform, OrderMarketType marketType,
                                              TradePlatformService& service);
  QString attributionKey(const QString& platform, const QString& accountKey, const QString& id) const;
  void forgetEndedOrderAttribution(const QString& platform, const QString& accountKey,
                                   OrderServiceRuntimeEventKind kind, const Value& payload);

  QCoro::Task<void> refreshRecordsAfterAction(OrderAccount account, OrderMarketType marketType,
                                              bool allowEmptyPositions = true);
  // The accepted change's refresh requests (positions too when `snapshot`).
  void followUpAcceptedTpSl(const QString& accountKey, bool snapshot, bool allowEmptyOpenOrders);
  // The account and exchange service a TP/SL change goes to, or the failure
  // that stops it: no account, no price (`emptyCode`), an unknown exchange.
  using TpSlTarget = kw::TpSlTarget;
  static std::optional<OrderResult> resolveTpSlTarget(const QString& accountKey, bool anyPrice,
                                                      const QString& emptyCode, TpSlTarget& target);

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
  QHash<QString, qint64> recentPositionCloseAtMs_;       // recent-close key, 12 s
  QHash<QString, qint64> latestWsOpenOrderAtMs_;         // account key, 12 s
  // A local cancel counts for 5 s.
  OrderLifecycleMarks recentLocalCancels_{5'000};
  // A removed order's rows stay out for 12 s; after that, for 10 minutes,
  // those the exchange stamped no later than the removal.
  OrderLifecycleMarks recentSuppressedOpenOrders_{600'000};
  QHash<QString, qint64> recentCanceledTradeLineAtMs_;   // cancelled-line key, 12 s
  QHash<QString, double> amendedOpenOrderPrice_;         // open-order key
  QHash<QString, qint64> amendedOpenOrderPriceAtMs_;     // 120 s
  QHash<QString, qint64> pendingLimitAmendCueAtMs_;      // 30 s
  QHash<QString, double> pendingTpSlCuePrice_;           // cue key
  QHash<QString, qint64> pendingTpSlCueAtMs_;            // 30 s
  QHash<QString, double> pendingTpSlDisplayPrice_;
  QHash<QString, qint64> pendingTpSlDisplayAtMs_;        // 120 s
  QHash<QString, double> protectedPositionTpSlPrice_;  // pending position cue key
  QHash<QString, qint64> protectedPositionTpSlAtMs_;   // 12 s
  QHash<QString, int> bybitSpotOpenOrderEmptySnapshotStreak_;  // "BYBIT::" + account key

  RefreshLimiter refreshLimiter_;
  QSet<QString> drainingRefreshKeys_;
  QHash<QString, AccountRefreshDemand> refreshDemands_;  // task key -> merged demand not yet started
  QHash<QString, std::vector<Completion>> refreshWaiters_;
  QHash<QString, OrderAccount> refreshAccounts_;          // task key -> the latest request's account

  ListHooks hooks_;
  // Registry key -> (market -> adapter), both in registration order.
  std::vector<std::pair<QString, std::vector<std::pair<OrderMarketType, AdapterPtr>>>> adapters_;
  OrderMoveGuard moveGuard_;
  std::unique_ptr<OrderModifyPort> modifyPort_;
  // Trimmed upper-cased platform -> its paths (null: none registered).
  std::vector<std::pair<QString, std::unique_ptr<OrderModifyPaths>>> modifyPaths_;
  // Trimmed upper-cased platform -> its entries' TP/SL hold, made on first use.
  std::vector<std::pair<QString, std::unique_ptr<EntryTpSlHold>>> entryTpSlHolds_;
  // Last, so its guards expire before anything else goes.
  Lifetime lifetime_;
};

}  // namespace kw
