#pragma once

#include "exchanges/htx/spot/htx_spot_order_frame.h"
#include "exchanges/htx/futures/htx_swap_cancel.h"
#include "exchanges/htx/futures/htx_swap_histories.h"
#include "exchanges/htx/futures/htx_swap_payload.h"
#include "exchanges/htx/futures/htx_swap_positions.h"
#include "exchanges/htx/futures/htx_swap_submit.h"
#include "exchanges/htx/futures/htx_swap_trade_socket.h"
#include "exchanges/htx/signing/htx_trade_socket_guard.h"
#include "exchanges/shared/order_settle.h"
#include "exchanges/shared/order_write.h"
#include "foundation/completion.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "services/platform/user_socket_extensions.h"
#include "services/platform/order_ws_session.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/exchange_service.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kw {

class UserStreamOrderPort;

// The HTX exchange adapter. Public market data: candles, books and tickers
// over REST, the two market sockets that subscribe every symbol's detail
// topic and the two candle sockets with their topic payloads, all
// gzip-framed; and the signature version 2 frame the account members stand
// on. Accounts: the key checks, balances, the spot and swap user sockets
// and their pushes, swap and spot orders with their sockets, open orders,
// positions and the histories.
class HtxService : public ExchangeService, public UserSocketChannelSubscriptions {
 public:
  HtxService() : ExchangeService(kPlatformName, QStringLiteral("_htx")) {}
  static HtxService& to() { return find<HtxService>(); }

  static inline const QString kPlatformName = QStringLiteral("HTX");
  // The keys of the four market sockets in WebSocketService. They begin with
  // "HTX_", so the socket client answers HTX's pings itself.
  static inline const QString kSpotTickerWsKey = QStringLiteral("HTX_market");
  static inline const QString kSpotKlineWsKey = QStringLiteral("HTX_kline");
  static inline const QString kFuturesTickerWsKey = QStringLiteral("HTX_futures_usdt");
  static inline const QString kFuturesKlineWsKey = QStringLiteral("HTX_futures_kline_usdt");
  // Detail topics go out in bursts of this many frames, this far apart.
  static constexpr int kTopicBurst = 40;
  static constexpr qint64 kTopicPauseMs = 80;

  // HTX needs no listen key: any non-empty text lets the session go on.
  // Now in epoch milliseconds, never sent to the exchange.
  QCoro::Task<std::optional<QString>> createUserListenKey(SecretText apiKey, bool isFutures) override;
  QCoro::Task<void> keepAliveUserListenKey(SecretText, bool, QString) override { co_return; }

  // --- Key checks (htx_service_account.cpp), over signed GETs on
  // "spot_http"; none lets an error escape. HTX keys have no passphrase.
  // True only when the rights were read and the key may trade in the
  // settings' market mode; blank credentials send nothing.
  QCoro::Task<bool> loginHandle(AccountLoginRequest account) override;
  // {"status": 0, "message": "", "data": the accounts answer}, else status 1
  // with HTX's error text or "verify_failed".
  QCoro::Task<Value> verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase) override;
  // {"status", "message", "enableSpotAndMarginTrading", "enableFutures",
  // "enableWithdrawals"}, both trading flags from "trade"; a key that may
  // withdraw carries "warning" ("htx_withdrawal_right_warning").
  QCoro::Task<Value> verifyApiPermissions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret) override;
  // The account's user id as text; none when HTX gives none.
  QCoro::Task<std::optional<QString>> fetchUid(SecretText apiKey, SecretText apiSecret);
  // The names of every "permissions" list among the rows of "data", in
  // order, empty names left out.
  static QStringList extractPermissions(const Value& answer);

  // --- Private user sockets (htx_service_user_sockets.cpp), opened and read
  // by the user-stream sessions: the spot socket ("/ws/v2", signature
  // version 2.1) and the swap notification socket (version 2), each signed
  // over its own address's host and path.
  QString buildUserWsUrl(bool isFutures, const QString& listenKey) override;
  QString buildUserWsKey(const QString& accountKey, bool isFutures) override;
  // Spot: authenticates afresh (5 s for the answer; a refusal subscribes
  // nothing and raises nothing), then "accounts.update#2", "orders.update"
  // and the chart symbols' order and trade-clearing channels. Swap:
  // authenticates and waits for the answer (a refusal or silence raises,
  // so the session retries), then its four topics.
  QCoro::Task<void> initUserWs(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, bool isFutures,
                               QString wsKey) override;
  // One spot authentication per socket at a time; true once admitted.
  QCoro::Task<bool> ensureSpotUserWsAuthed(SecretText apiKey, SecretText apiSecret, QString wsKey);
  // The channels of the symbols, subscribed and unsubscribed against what
  // the socket holds (in text order); nothing until it is authenticated.
  QCoro::Task<void> syncSpotOrderSubscriptions(QStringList symbols, QString wsKey) override;
  QCoro::Task<void> syncSpotTradeClearingSubscriptions(QStringList symbols, QString wsKey) override;
  // Forget what a socket holds; nothing is sent.
  void clearSpotOrderSubscriptions(const QString& wsKey) override;
  void clearSpotTradeClearingSubscriptions(const QString& wsKey) override;

  // --- Balances (htx_service_balances.cpp): {"asset", "amount"} rows of the
  // spot account (one per entry) or of the USDT-margined swap account
  // (summed per asset); an empty list on any failure, so the account's
  // list stays as it was. Pushes give rows of the spot "accounts.update"
  // channel and of swap account notifications.
  QCoro::Task<void> requestUserBalance(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                       bool isFutures, QString wsKey) override;
  QCoro::Task<ValueList> fetchUserBalanceList(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                              bool isFutures) override;
  std::optional<ValueList> parseUserBalanceList(const WebSocketFrame& frame) override;
  // The spot account's id, looked up on each read; none when HTX names none.
  QCoro::Task<std::optional<QString>> fetchSpotAccountId(SecretText apiKey, SecretText apiSecret);
  QCoro::Task<ValueList> fetchFuturesBalanceList(SecretText apiKey, SecretText apiSecret);

  // --- Swap contract data (htx_service_swap_orders.cpp). Each contract is
  // looked up in the futures catalog once and kept under "USDT::<code>" or
  // "COIN::<code>" for the service's life; one the catalog does not know
  // is not kept, so the next look-up tries again.
  std::optional<htx::ContractMeta> resolveContractMeta(const QString& contractCode, bool isUsdt);
  // The cached size of a contract by code or symbol (with or without "-",
  // either margin); 0 when none is cached. Never asks the catalog.
  double resolveCachedContractSize(const QString& codeOrSymbol) const;

  // --- The swap trade socket (htx_service_swap_trade_socket.cpp), one per
  // account and logged in after every connection (OrderWsSession: one login
  // at a time per key; a frame goes only on a logged-in socket). Pings are
  // answered whether or not a request waits. The auth frame is never
  // printed.

  // Opens the account's socket ahead of use (its login runs on
  // connecting); the socket key, or none for blank credentials or a failed
  // connection.
  QCoro::Task<std::optional<QString>> warmupFuturesOrderWs(OrderAccount account);
  // Opens and logs in; the socket key when the socket is ready, else none.
  QCoro::Task<std::optional<QString>> ensureFuturesOrderWs(OrderAccount account);
  // Sends a request on a ready socket and waits for the answer naming its
  // cid (requestId); see OrderWsSession::exchange.
  QCoro::Task<OrderWsSessionExchange> sendFuturesOrderWs(QString key, Value frame, QString requestId,
                                                         qint64 timeoutMs = htx::kTradeAckTimeoutMs);
  // The warm-up and the contract data of the symbol.
  QCoro::Task<void> preloadFuturesOrderContext(OrderAccount account, QString symbol);
  // Releases the trade sockets' ping guards and the relation TP/SL cache;
  // the sockets close with the socket service.
  void onClose() override;

  // --- Swap open orders (htx_service_swap_open_orders.cpp): plain, trigger
  // and TP/SL open orders of USDT-margined cross swaps, merged by order id,
  // with the relation TP/SL prices of primary orders placed with attached
  // legs (cached 60 s when found, missCacheTtlMs when not). A cross list
  // that cannot be read fails the whole read, so the order lists keep the
  // rows they hold rather than lose them to an empty answer.
  QCoro::Task<ValueList> fetchFuturesOpenOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                CallContext context = {}) override;
  // The rows with relation TP/SL prices filled in from `start` on.
  QCoro::Task<ValueList> attachRelationTpSlToPrimaryOrders(SecretText apiKey, SecretText apiSecret, ValueList rows,
                                                           qsizetype start, QString baseUrl, bool forceRefresh = false,
                                                           qint64 missCacheTtlMs = 10000);
  // {"takeProfitPrice", "stopLossPrice"} of one order; empty on any failure.
  QCoro::Task<Value> fetchCrossRelationTpSlPrice(SecretText apiKey, SecretText apiSecret, QString baseUrl,
                                                 QString contractCode, QString orderId);
  // The okay answer of one open-order list; none for a refusal or an
  // answer that is no okay map. A failed request raises.
  QCoro::Task<std::optional<Value>> fetchHtxOpenOrdersAnswer(SecretText apiKey, SecretText apiSecret, QString baseUrl,
                                                             Value body, QString path, CallContext context = {});
  // Replaces the account's HTX TP/SL rows in the order service's futures
  // open orders with `rows`; nothing without an order service.
  static void replaceHtxTpSlOpenOrders(const QString& accountKey, const ValueList& rows);

  // --- User-socket pushes (htx_service_swap_user_events.cpp). Swap
  // notifications: positions merged into the account's rows, orders moved
  // between the open orders and the history, and an order's newly executed
  // quantity moving the account's position at once.
  // A push decoded to a map, of an account, with an order service: spot
  // pushes to the spot handler (htx_service_spot_user_events.cpp), swap
  // ones to the swap handler.
  void handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) override;
  void handleFuturesUserWsEvent(const QString& accountKey, UserStreamOrderPort& orders, const Value& message);
  // Writes a changed position list of the account through the order
  // service, repriced from the last candle close.
  void applyDecoratedHtxPositions(const QString& accountKey, UserStreamOrderPort& orders, const ValueList& rows);
  static bool isActiveHtxOrderStatus(const QString& status);
  static bool shouldKeepInOpenOrdersFromWs(bool triggerTopic, const QString& status, const Value& record);
  // A fill in whole contracts: a whole count as it is; below one, a base
  // amount in contracts of the cached size (at least one); 0 when no size
  // is cached, so nothing moves.
  double contractsOfFill(const QString& symbol, double fill) const;

  // --- Swap histories (htx_service_swap_histories.cpp). The orders of the
  // last 30 days (ordinary, trigger, TP/SL) per contract code, and the
  // closed positions of the last 48 hours as one row per closing fill (at
  // most 200). A request that gets no answer fails the read, so the lists
  // keep their rows; a refusal lists nothing.
  QCoro::Task<ValueList> fetchFuturesOrderHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                  CallContext context = {}) override;
  QCoro::Task<ValueList> fetchFuturesPositionHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                     CallContext context = {}) override;
  // The codes a history asks for: the chart's, the quote tabs' (while fewer
  // than 40), the order service's HTX rows', else every USDT- and
  // USDC-margined contract of the exchange's list.
  QCoro::Task<QStringList> resolveOpenOrderContractCodes(QString baseUrl);
  // The records of one signed history request; empty for a refusal. A
  // request without an answer raises.
  enum class HistoryList { orders, triggerOrders, tpSlOrders, trades };
  QCoro::Task<ValueList> fetchHtxHistoryList(SecretText apiKey, SecretText apiSecret, QString baseUrl, Value body,
                                             HistoryList list, QString path, CallContext context = {});
  // Leverage by contract from the cross account info; an empty map on any
  // failure.
  QCoro::Task<htx::LeverageMap> fetchCrossHistoryLeverageByContract(SecretText apiKey, SecretText apiSecret,
                                                                   QString baseUrl, QStringList codes);
  QCoro::Task<htx::LeverageMap> pullCrossAccountLeverage(SecretText apiKey, SecretText apiSecret, QString baseUrl,
                                                         Value body);

  // --- Swap positions and TP/SL polling (htx_service_swap_positions.cpp).
  // The USDT-margined cross positions of a non-zero quantity. A read that
  // fails raises, so the lists keep their rows and the polling stays as it
  // is; a read starts or stops the account's TP/SL polling.
  QCoro::Task<ValueList> fetchFuturesPositions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  // An account holding a position is polled every 3 s, one tick at a time:
  // its cross TP/SL open orders replace its TP/SL rows and the positions'
  // TP/SL are rebuilt from them. Without a position its TP/SL rows go and
  // the polling stops.
  void syncTpSlPollingByPositions(const QString& accountKey, const ValueList& positions);
  // positionsRead: the rows a REST read just gave, which the first tick
  // reads in place of the order service's (not stored yet).
  void syncTpSlPollingByHasPosition(const QString& accountKey, bool hasPosition,
                                    std::optional<ValueList> positionsRead = std::nullopt);
  bool isPollingTpSl(const QString& accountKey) const { return tpSlPollTimers_.count(accountKey.trimmed()) > 0; }
  QCoro::Task<void> runTpSlPollTick(QString accountKey, std::optional<ValueList> positionsRead = std::nullopt);
  // The account's cross TP/SL open orders; none when the request failed,
  // an empty list for any answer but an okay one.
  QCoro::Task<std::optional<ValueList>> fetchCrossTpSlOrders(OrderAccount account);
  // The okay answer of the account's cross TP/SL open orders; none for a
  // refusal. A failed request raises.
  QCoro::Task<std::optional<Value>> fetchCrossTpSlOpenOrdersAnswer(const OrderAccount& account);
  // Pulls the TP/SL open orders at once: scoped, they replace the account's
  // TP/SL rows of the scope's symbol and side; otherwise each is upserted.
  // A pull whose `stillWanted` says no once its answer is in applies nothing.
  QCoro::Task<void> pullAndApplyCrossTpSlOpenOrdersNow(OrderAccount account, QString accountKey,
                                                       htx::TpSlPullScope scope,
                                                       std::function<bool()> stillWanted = {});
  // --- Registration (htx_service_registration.cpp): the service and its
  // order adapters.
  static TradePlatformRegistration platformRegistration();

  // --- Spot orders (htx_service_spot_*.cpp). The spot trade socket
  // ("/ws/trade", signature 2.1) is one per account, logged in after every
  // connection and keyed like the swap one (never by the API key); the auth
  // frame is never printed. Placement goes over the socket, over REST
  // ("/v1/order/orders/place") only when the frame never reached the socket
  // or HTX does not offer the operation there; a frame sent without an
  // answer is settled by looking its client id up, never by sending it
  // again. Cancels go over the socket.

  // Ordinary and conditional open orders as spot rows. A list that cannot
  // be read fails the whole read, so the order lists keep their rows.
  QCoro::Task<ValueList> fetchSpotOpenOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                             CallContext context = {}) override;
  // The spot account id, cached per trimmed API key once found; none when
  // the account has none. A failed look-up raises.
  QCoro::Task<std::optional<QString>> fetchSpotOrderAccountId(SecretText apiKey, SecretText apiSecret,
                                                              CallContext context = {});
  // The precision of a spot symbol from the spot catalog, cached per
  // upper-cased symbol once found.
  std::optional<htx::SpotSymbolMeta> resolveSpotMeta(const QString& symbol);
  // The exchange symbols of the chart list for per-symbol queries, at most
  // `limit`, upper-cased, in order.
  static QStringList resolveSpotSymbolsForQueries(int limit);

  // Opens the account's spot trade socket (its login runs on connecting);
  // the socket key, or none for blank credentials or a failed connection.
  QCoro::Task<std::optional<QString>> warmupSpotOrderWs(OrderAccount account);
  // Opens and logs in; the socket key when ready, else none.
  QCoro::Task<std::optional<QString>> ensureSpotOrderWs(OrderAccount account);
  QCoro::Task<OrderWsSessionExchange> sendSpotOrderWs(QString key, Value frame, QString requestId,
                                                      qint64 timeoutMs = htx::kTradeAckTimeoutMs);
  // Warm-up, account id and the symbol's precision ahead of the first
  // order; never fails.
  QCoro::Task<void> preloadSpotOrderContextByAdapter(OrderAccount account, QString symbol);
  // Limit and market orders; stop orders (marketStopLoss, limitStopLoss).
  QCoro::Task<OrderResult> submitSpotNormalOrderByAdapter(OrderAccount account, OrderRequest request);
  QCoro::Task<OrderResult> submitSpotConditionalOrderByAdapter(OrderAccount account, OrderRequest request);
  // {"success", "message"[, "raw"]} for the row's order (order id before
  // client id) over the account's spot trade socket.
  QCoro::Task<Value> cancelSpotOrderByMap(OrderAccount account, Value row);

  // --- Swap order placement (htx_service_swap_submit.cpp). Every check of
  // the request (contract, whole contracts, prices) runs once, before any
  // road; a failed one sends nothing. The order goes over the account's
  // trade socket; REST places it only when its frame never reached the
  // socket or HTX answered that the socket does not offer the op. Once a
  // frame left (or a REST post went unanswered), a missing answer is
  // settled by the open orders and a look-up by client id, never by sending
  // again: found is a success, else a failure saying the order is
  // unconfirmed and was not resent. Never throws.
  QCoro::Task<OrderResult> submitFuturesNormalOrderByAdapter(OrderAccount account, OrderRequest request);
  QCoro::Task<OrderResult> submitFuturesTriggerOrderByAdapter(OrderAccount account, OrderRequest request);
  // The caller's client order id behind the numeric one sent to HTX; the
  // sent id itself when the caller's was already numeric or none was given.
  QString callerClientOrderId(const QString& sentClientOrderId) const;
  // The caller's id is kept until the order ends (a swap order push in a
  // final state forgets it), and at most kClientOrderIdAliasCap of them:
  // past the cap the oldest goes.
  static constexpr std::size_t kClientOrderIdAliasCap = 512;
  void rememberClientOrderIdAlias(const QString& sentClientOrderId, const QString& callersClientOrderId);
  void forgetClientOrderIdAlias(const QString& sentClientOrderId) { clientOrderIdAliases_.erase(sentClientOrderId); }
  // The open order matching the one sent (for orders HTX cannot look up by
  // client id: trigger and TP/SL orders), as {"status": "ok", "msg":
  // "confirmed_by_snapshot", "data": row}; none when no list holds it.
  QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpSwapOrderBySnapshot(SecretText apiKey, SecretText apiSecret,
                                                                           htx::SubmittedOrder order,
                                                                           OrderRequest request);
  // The order HTX holds under this client id (order info, so a filled
  // order is found too).
  QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpSwapOrderByClientId(SecretText apiKey, SecretText apiSecret,
                                                                           bool isUsdt, QString contractCode,
                                                                           QString clientOrderId);
  // --- After a submission (htx_service_swap_followups.cpp). A success
  // shows at once: an optimistic position after a market order that opens
  // one, an optimistic trigger row after a trigger order; then, in the
  // background, the account's open orders of that kind are pulled (up to
  // three reads 250 ms apart) until the order is seen, and an opening
  // order's creation time becomes its position's open time. The result
  // stays as it was.
  QCoro::Task<void> handleFuturesSubmitFollowups(OrderAccount account, bool isTrigger, OrderRequest request,
                                                 OrderResult result);
  QCoro::Task<void> syncAfterSubmitSuccess(OrderAccount account, QString accountKey, QString orderId, bool hasAttached,
                                           bool isTpSl, bool isTrigger, OrderRequest request);
  // Whether the order id was seen among the pulled open orders.
  QCoro::Task<bool> pullAndApplyNormalOpenOrdersNow(OrderAccount account, QString accountKey, QString orderId,
                                                    OrderRequest request);
  QCoro::Task<bool> pullAndApplyTriggerOpenOrdersNow(OrderAccount account, QString accountKey, QString orderId,
                                                     OrderRequest request);
  QCoro::Task<void> resolveAndApplyOpenTimeAfterOrderSuccess(OrderAccount account, QString orderId,
                                                             OrderRequest request);
  // The order's creation time (epoch ms) from its order information,
  // cached once found; 0 when not found.
  QCoro::Task<qint64> queryOrderCreatedAtByOrderInfo(QString scope, SecretText apiKey, SecretText apiSecret,
                                                     QString contractCode, QString orderId);
  static qint64 extractOrderCreatedAtFromOrderInfoResponse(const Value& answer);
  // Gives the account's position of that contract and side the open time
  // when it has none, through the order service's reconciliation.
  void patchLivePositionOpenTimeIfExists(const QString& scope, qint64 openTime, const QString& side,
                                         const QString& contractCode);
  void upsertOptimisticPositionAfterNormalMarketSubmitSuccess(const QString& accountKey, const OrderRequest& request);
  void upsertOptimisticTriggerOpenOrderAfterSubmitSuccess(const QString& accountKey, const OrderRequest& request,
                                                          const OrderResult& result);
  // The account key, else "api:" and a digest of the API key.
  static QString accountScope(const OrderAccount& account);
  // Up to three reads 250 ms apart of the account's normal or trigger open
  // orders, until one holds the order id (any rows when it is empty).
  struct OpenOrdersPull {
    ValueList rows;
    bool seen = false;
    bool alive = false;
  };
  QCoro::Task<OpenOrdersPull> pullOpenOrdersUntilSeen(OrderAccount account, QString orderId, OrderRequest request,
                                                      bool trigger);
  void applyPulledOpenOrders(const QString& accountKey, const ValueList& rows);

  // --- Swap cancels (htx_service_swap_cancel.cpp), on the order road: the
  // socket first, then HTX's three REST cancel endpoints in the order the
  // kind asks (one that says the order is not there hands on to the next).
  // An answer that names nothing, or that did not come, is settled by the
  // order's own state: a plain order's order information, a trigger or
  // TP/SL order's open list and then its history row (cancelled, or fired
  // just before the cancel).
  struct CancelCredentials {
    SecretText apiKey, apiSecret, apiPassphrase;
    QString accountKey;  // trimmed; may be empty
  };
  QCoro::Task<Value> cancelFuturesOrderByMap(CancelCredentials credentials, Value row);
  QCoro::Task<exchange_shared::WriteAnswer> sendSwapCancel(CancelCredentials credentials, htx::CancelTarget target,
                                                           QString requestId, std::shared_ptr<bool> overRest,
                                                           CallContext context);
  QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpSwapCancelTarget(LifetimeGuard alive, SecretText apiKey,
                                                                        SecretText apiSecret, htx::CancelTarget target);
  enum class OpenCheck { gone, open, unknown };
  QCoro::Task<OpenCheck> checkCancelTargetOpen(SecretText apiKey, SecretText apiSecret, htx::CancelTarget target);
  static constexpr qint64 kWsCancelCooldownMs = 300000;
  // --- Spot histories (htx_service_spot_histories.cpp) and the user
  // sockets' pushes (htx_service_spot_user_events.cpp,
  // htx_service_swap_user_events.cpp).
  // Finished ordinary and conditional orders as spot rows, and the fills as
  // spot trade rows, asked per chart symbol (at most 40) where HTX wants
  // one. A request that cannot be read fails the whole read, so the order
  // lists keep their rows; none without a spot account.
  QCoro::Task<ValueList> fetchSpotOrderHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  QCoro::Task<ValueList> fetchSpotTradeHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  // Spot order pushes move orders between the spot open orders and the spot
  // history; order and trade-clearing pushes that carry a fill add a trade.
  void handleSpotUserWsEvent(const QString& accountKey, UserStreamOrderPort& orders, const Value& message);

  // --- Signed REST, signature version 2 (htx_service_signed_requests.cpp).
  // The four authentication parameters and "Signature" travel in the query,
  // which is written once (htx::signedQuery) and sent as signed. The
  // response comes back unchanged: callers test status and answer; HTTP
  // error statuses raise HttpFailure, whose text names no query.

  // A GET on the exchange table's "spot_http" (a missing entry raises before
  // anything is sent), the caller's parameters signed with the four; the
  // context (its status probe, its answer limit) goes with the request.
  QCoro::Task<HttpServiceResponse<Value>> signedGet(SecretText apiKey, SecretText apiSecret,
                                                    std::map<QString, QString> params, QString path,
                                                    CallContext context = {});
  // A POST on baseUrl with the body as JSON; only the four parameters are
  // signed, so the body does not change the signature. It goes once (the
  // order road's context for a write: a lost answer is looked up, never
  // resent); a read goes by signedRead.
  QCoro::Task<HttpServiceResponse<Value>> signedPost(SecretText apiKey, SecretText apiSecret, QString baseUrl,
                                                     Value body, QString path, CallContext context = {});
  // A read HTX takes as a POST (the swap account, open orders, positions,
  // order information, histories): safe to repeat, so it keeps its retries.
  QCoro::Task<HttpServiceResponse<Value>> signedRead(SecretText apiKey, SecretText apiSecret, QString baseUrl,
                                                     Value body, QString path, CallContext context = {});

  // --- Public market data over REST (htx_service_market_data.cpp). Nothing
  // here fails outward: a failure prints one line and gives the empty
  // result; only the ticker members' missing table keys raise.

  // marketType "Spot" asks the spot candles, anything else the swap candles
  // of the margin of mode and symbol. An interval HTX has no period for asks
  // nothing.
  QCoro::Task<KlinePage> fetchKlinePage(QString symbol, QString interval, int limit, QString mode, QString marketType,
                                        std::optional<qint64> startTime, std::optional<qint64> endTime) override;
  // The full step0 book; its update id is the snapshot's time.
  QCoro::Task<std::optional<DepthBookModel>> getDepth(QString mode, QString symbol, QString marketType) override;
  // Spot tickers in spot mode, else the USDT-margined swap tickers followed
  // by the coin-margined ones.
  QCoro::Task<ValueList> getMarketPrice() override;
  QCoro::Task<ValueList> fetchSpotTickers();
  QCoro::Task<ValueList> fetchFuturesTickers(bool isUsdt);

  // A candle of a row {"id" | "ts" | "timestamp", "open", "high", "low",
  // "close", "amount" | "vol"}; a ten-digit time is in seconds. None for a
  // row whose time is not above 0.
  static std::optional<KLineEntity> mapKlineRow(const Value& row);
  // The market list's row: {"symbol", "mode", "priceChangePercent",
  // "highPrice", "lowPrice", "volume", "quoteVolume", "lastPrice"}; none for
  // a row without a symbol.
  static std::optional<Value> normalizeTicker(const Value& row, bool isFutures, bool isUsdt);

  // --- Public sockets (htx_service_market_streams.cpp), each under its key
  // with the address of the data source's row.

  // The market sockets subscribe every catalog symbol's detail topic after
  // each (re)connection, without holding the connection up.
  QCoro::Task<void> connectSocket(SocketRole role, OnConnected onConnected) override;
  std::shared_ptr<WebSocketFrameStream> socketStream(SocketRole role) override;
  // {"subs": [...]} and {"unsubs": [...]} go out one element per frame, in
  // order; any other payload as one frame. Nothing is sent while the socket
  // does not exist.
  QCoro::Task<void> sendOnSocket(SocketRole role, Value payload) override;
  QCoro::Task<void> closeSocket(SocketRole role) override;
  // The WebSocketService key of the role's socket.
  static const QString& socketKey(SocketRole role);

  // {"sub" | "unsub": topic, "id": requestId}; the symbol form follows the
  // settings' market mode. An interval without an HTX period gives null,
  // which the hub reads as "cannot stream".
  Value buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildAggTradeSubscribe(const QString& requestId, const QString& symbol) override;
  Value buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) override;
  // The depth.step0 topic, on the swap candle socket for "Futures", else on
  // the spot one.
  QCoro::Task<void> depthSubscribe(QString mode, QString symbol, QString marketType) override;
  QCoro::Task<void> depthUnsubscribe(QString mode, QString symbol, QString marketType) override;

  // The detail topics the market sockets subscribe: the catalog's symbols,
  // trimmed, blanks and repeats dropped; swap rows marked "COIN" left out.
  static QStringList spotDetailTopics();
  static QStringList futuresDetailTopics();
  // {"sub": topic, "id": idPrefix + "_" + i} one frame each, pausing
  // kTopicPauseMs after every kTopicBurst frames when more remain.
  static QCoro::Task<void> sendTopics(QString wsKey, QString idPrefix, QStringList topics);
  static QCoro::Task<void> sendPayload(QString wsKey, Value payload);

 private:
  // --- Spot orders.
  OrderWsSession& spotOrderWs();
  QCoro::Task<bool> authenticateSpotOrderWs(QString key, SecretText apiKey, SecretText apiSecret, QString url);
  void ensureSpotOrderWsGuard(const QString& key);
  void disposeSpotOrderRuntime();
  QCoro::Task<OrderResult> submitSpotOrder(OrderAccount account, OrderRequest request, bool conditional);
  // One placement on the order road: the socket, or REST when its frame
  // never reached HTX; a missing answer is looked up by the client id.
  QCoro::Task<OrderResult> placeSpotOnce(OrderAccount account, QString key, Value params, QString requestId,
                                         QString clientOrderId, QString label);
  QCoro::Task<exchange_shared::WriteAnswer> sendSpotPlacement(OrderAccount account, QString key, Value params,
                                                              QString requestId, QString label, CallContext context);
  QCoro::Task<exchange_shared::WriteAnswer> sendSpotCancel(OrderAccount account, Value params, QString requestId,
                                                           CallContext context);
  void handleSpotSubmitSuccess(const OrderAccount& account, const OrderRequest& request, const QString& clientOrderId,
                               const Value& raw);
  std::unique_ptr<OrderWsSession> spotOrderWs_;
  std::map<QString, QString> spotAccountIdCache_;
  std::map<QString, htx::SpotSymbolMeta> spotSymbolMetaCache_;

  OrderWsSession& futuresOrderWs();
  QCoro::Task<bool> authenticateFuturesOrderWs(QString key, SecretText apiKey, SecretText apiSecret, QString url);
  void ensureFuturesOrderWsGuard(const QString& key);

  QCoro::Task<void> initFuturesUserWs(SecretText apiKey, SecretText apiSecret, QString wsKey);
  QCoro::Task<void> syncSpotChannels(std::map<QString, std::set<QString>>& records, QString wsKey,
                                     std::set<QString> wanted);
  struct SpotAuthFlight {
    Completion done;
    bool accepted = false;
  };
  // By user socket key.
  std::map<QString, bool> spotUserWsAuthed_;
  std::map<QString, std::shared_ptr<SpotAuthFlight>> spotUserWsAuthWaiters_;
  std::map<QString, std::set<QString>> spotOrderChannelsByKey_;
  std::map<QString, std::set<QString>> spotTradeClearingChannelsByKey_;
  Lifetime userWsLifetime_;

  void applyPositionPush(const QString& accountKey, UserStreamOrderPort& orders, const Value& message);
  void applyOrderPush(const QString& accountKey, UserStreamOrderPort& orders, const Value& message, bool triggerTopic);
  bool applyOptimisticPositionFromOrderWs(const QString& accountKey, const Value& row, UserStreamOrderPort& orders,
                                          const Value& record);
  bool upsertPositionFromOrderFill(const QString& accountKey, const Value& row, UserStreamOrderPort& orders,
                                   const Value& record, double fill);
  bool reducePositionFromOrderFill(const QString& accountKey, const Value& row, UserStreamOrderPort& orders,
                                   double fill);
  // The executed quantity already applied per account key "|" order id
  // (bounded).
  std::map<QString, double> appliedFills_;
  // Open times learned after a submission, by account, side and symbol.
  std::map<QString, qint64> positionOpenTimeHints_;
  // Creation times by account scope "|" contract code "|" order id.
  std::map<QString, qint64> orderCreatedAtCache_;
  void ensureTpSlPollTask(const QString& accountKey, std::optional<ValueList> positionsRead);
  void stopTpSlPollTask(const QString& accountKey);
  void stopAllTpSlPolling();
  std::map<QString, TimerHandle> tpSlPollTimers_;
  std::set<QString> tpSlPollInFlight_;
  // Counts each account's polling stops: a tick whose answer comes after
  // the polling it belonged to stopped applies nothing.
  std::map<QString, quint64> tpSlPollStops_;

  std::map<QString, htx::ContractMeta> contractMetaCache_;
  std::unique_ptr<OrderWsSession> futuresOrderWs_;
  // The ping guard of each trade socket's stream.
  using TradeSocketGuard = htx::TradeSocketGuard;
  std::map<QString, TradeSocketGuard> futuresOrderWsGuards_;
  struct RelationTpSlEntry {
    double takeProfit = 0, stopLoss = 0;
    qint64 expiresAtMs = 0;
  };
  // By trimmed API key "|" order id.
  std::map<QString, RelationTpSlEntry> relationTpSlCache_;
  // The ping guards of the spot trade sockets.
  std::map<QString, TradeSocketGuard> spotOrderWsGuards_;
  struct SwapPlacement;
  QCoro::Task<OrderResult> submitFuturesOrder(OrderAccount account, OrderRequest request, bool trigger);
  // One placement on the order road: the socket (each op it may know),
  // REST when no frame reached HTX; a missing answer is looked up.
  QCoro::Task<OrderResult> placeSwap(SwapPlacement placement);
  // `overRest` is set once the placement goes over REST.
  QCoro::Task<exchange_shared::WriteAnswer> sendSwapPlacement(SwapPlacement placement, std::shared_ptr<bool> overRest,
                                                              CallContext context);
  exchange_shared::OrderLookUp swapPlacementLookUp(const SwapPlacement& placement);
  Value swapSuccessRaw(const SwapPlacement& placement, const Value& answer) const;
  // Sent numeric client id -> the caller's id.
  std::map<QString, QString> clientOrderIdAliases_;
  // Trimmed API key -> epoch ms until which cancels skip the socket.
  std::map<QString, qint64> wsCancelCooldownUntil_;
  quint64 clientOrderIdSequence_ = 0;
  Lifetime tradeLifetime_;
};

}  // namespace kw
