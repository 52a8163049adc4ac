#pragma once

#include "exchanges/htx/htx_swap_cancel.h"
#include "exchanges/htx/htx_swap_payload.h"
#include "exchanges/htx/htx_swap_submit.h"
#include "exchanges/htx/htx_swap_trade_socket.h"
#include "exchanges/shared/order_settle.h"
#include "foundation/value.h"
#include "services/platform/order_ws_session.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/unavailable_trade_platform_service.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

// The HTX exchange adapter. Public market data is built: candles, books and
// tickers over REST, the two market sockets that subscribe every symbol's
// detail topic and the two candle sockets with their topic payloads, all
// gzip-framed; and the signature version 2 frame the account members stand
// on. Adding an account reads the key's rights from HTX (login and the key
// checks). The other account members (balances, private sockets, orders)
// still answer "not available" through the base, so the user-data sessions
// treat HTX accounts as not reachable.
class HtxService : public UnavailableTradePlatformService {
 public:
  HtxService() : UnavailableTradePlatformService(kPlatformName, QStringLiteral("_htx")) {}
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
  bool checksApiKeys() const override { return true; }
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
                                                             Value body, QString path);
  // Replaces the account's HTX TP/SL rows in the order service's futures
  // open orders with `rows`; nothing without an order service.
  static void replaceHtxTpSlOpenOrders(const QString& accountKey, const ValueList& rows);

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
  // Whether an open order matching the one sent appears within three reads
  // 250 ms apart.
  QCoro::Task<bool> confirmOrderAcceptedBySnapshot(SecretText apiKey, SecretText apiSecret,
                                                   htx::SubmittedOrder order, OrderRequest request);
  // The order HTX holds under this client id (order info, so a filled
  // order is found too).
  QCoro::Task<exchange_shared::OrderLookUpAnswer> lookUpSwapOrderByClientId(SecretText apiKey, SecretText apiSecret,
                                                                           bool isUsdt, QString contractCode,
                                                                           QString clientOrderId);
  // What runs after a submission with its final result: the open-order
  // pulls and optimistic rows are to come; nothing yet.
  QCoro::Task<void> handleFuturesSubmitFollowups(OrderAccount account, bool isTrigger, OrderRequest request,
                                                 OrderResult result);

  // --- Swap cancels (htx_service_swap_cancel.cpp): the socket first, then
  // HTX's three REST cancel endpoints in the order the kind asks. An answer
  // that names nothing, and "does not exist" from every endpoint, are
  // checked against the open orders: only an order no longer listed counts
  // as cancelled, and a read that fails confirms nothing.
  struct CancelCredentials {
    SecretText apiKey, apiSecret, apiPassphrase;
    QString accountKey;  // trimmed; may be empty
  };
  QCoro::Task<Value> cancelFuturesOrderByMap(CancelCredentials credentials, Value row);
  QCoro::Task<Value> cancelFuturesOrderByWs(CancelCredentials credentials, Value row);
  QCoro::Task<Value> cancelFuturesOrderByRest(CancelCredentials credentials, Value row);
  enum class OpenCheck { gone, open, unknown };
  QCoro::Task<OpenCheck> checkCancelTargetOpen(SecretText apiKey, SecretText apiSecret, htx::CancelTarget target);
  static constexpr qint64 kWsCancelCooldownMs = 300000;

  // The platform router's entry: this service and the swap adapter; spot
  // orders are not available yet.
  static TradePlatformRegistration platformRegistration();

  // --- Signed REST, signature version 2 (htx_service_signed_requests.cpp).
  // The four authentication parameters and "Signature" travel in the query,
  // which is written once (htx::signedQuery) and sent as signed. The
  // response comes back unchanged: callers test status and answer; HTTP
  // error statuses raise HttpFailure, whose text names no query.

  // A GET on the exchange table's "spot_http" (a missing entry raises before
  // anything is sent), the caller's parameters signed with the four.
  QCoro::Task<HttpServiceResponse<Value>> signedGet(SecretText apiKey, SecretText apiSecret,
                                                    std::map<QString, QString> params, QString path);
  // A POST on baseUrl with the body as JSON; only the four parameters are
  // signed, so the body does not change the signature. An order post goes
  // with context.sentOnce(): a lost answer is settled, never resent.
  QCoro::Task<HttpServiceResponse<Value>> signedPost(SecretText apiKey, SecretText apiSecret, QString baseUrl,
                                                     Value body, QString path, CallContext context = {});

  // --- Public market data over REST (htx_service_market_data.cpp). Nothing
  // here fails outward: a failure prints one line and gives the empty
  // result; only the ticker members' missing table keys raise.

  // marketType "Spot" asks the spot candles, anything else the swap candles
  // of the margin of mode and symbol. An interval HTX has no period for asks
  // nothing.
  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString symbol, QString interval, int limit, QString mode,
                                                   QString marketType, std::optional<qint64> startTime,
                                                   std::optional<qint64> endTime) override;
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
  QCoro::Task<void> connectMarketWs() override;
  QCoro::Task<void> connectFuturesWs() override;
  QCoro::Task<void> connectKlineWs(OnConnected onConnected) override;
  QCoro::Task<void> connectFuturesKlineWs(OnConnected onConnected) override;
  std::shared_ptr<WebSocketFrameStream> marketStream() override;
  std::shared_ptr<WebSocketFrameStream> futuresStream() override;
  std::shared_ptr<WebSocketFrameStream> kLineStream() override;
  std::shared_ptr<WebSocketFrameStream> futuresKlineStream() override;
  // {"subs": [...]} and {"unsubs": [...]} go out one element per frame, in
  // order; any other payload as one frame. Nothing is sent while the socket
  // does not exist.
  QCoro::Task<void> sendKline(Value payload) override;
  QCoro::Task<void> sendFuturesKline(Value payload) override;
  QCoro::Task<void> closeSpotWs() override;
  QCoro::Task<void> closeFuturesWs() override;
  QCoro::Task<void> closeKlineWs() override;
  QCoro::Task<void> closeFuturesKlineWs() override;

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
  OrderWsSession& futuresOrderWs();
  QCoro::Task<bool> authenticateFuturesOrderWs(QString key, SecretText apiKey, SecretText apiSecret, QString url);
  void ensureFuturesOrderWsGuard(const QString& key);

  std::map<QString, htx::ContractMeta> contractMetaCache_;
  std::unique_ptr<OrderWsSession> futuresOrderWs_;
  // The ping guard of each trade socket's stream.
  struct TradeSocketGuard {
    std::weak_ptr<WebSocketFrameStream> stream;
    std::unique_ptr<Lifetime> listening;
  };
  std::map<QString, TradeSocketGuard> futuresOrderWsGuards_;
  struct RelationTpSlEntry {
    double takeProfit = 0, stopLoss = 0;
    qint64 expiresAtMs = 0;
  };
  // By trimmed API key "|" order id.
  std::map<QString, RelationTpSlEntry> relationTpSlCache_;
  struct SwapPlacement;
  QCoro::Task<OrderResult> submitFuturesOrder(OrderAccount account, OrderRequest request, bool trigger);
  QCoro::Task<OrderResult> placeSwapOverSocket(const SwapPlacement& placement);
  QCoro::Task<OrderResult> placeSwapOverRest(const SwapPlacement& placement);
  QCoro::Task<OrderResult> settleSwapPlacement(const SwapPlacement& placement, QString attemptId);
  Value swapSuccessRaw(const SwapPlacement& placement, const Value& answer) const;
  // Sent numeric client id -> the caller's id.
  std::map<QString, QString> clientOrderIdAliases_;
  // Trimmed API key -> epoch ms until which cancels skip the socket.
  std::map<QString, qint64> wsCancelCooldownUntil_;
  quint64 clientOrderIdSequence_ = 0;
  Lifetime tradeLifetime_;
};

}  // namespace kw
