#pragma once

#include "exchanges/shared/order_write.h"
#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "foundation/value.h"
#include "services/platform/futures_market_price_source.h"
#include "services/platform/spot_order_list_cancellation.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/exchange_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>

namespace kw {

class HttpFailure;
class UserStreamOrderPort;

// What a signed Binance request gave: the result form callers read (an
// answer, Binance's error object, or empty) and whether an answer of the
// expected form arrived. A network failure, an error status or an unsent
// request leaves ok false, so a caller that replaces rows can keep them.
template <class T>
struct BinanceSignedResult {
  T value{};
  bool ok = false;
};

// The Binance exchange adapter. Members a later step builds still answer
// "not available" through the base.
class BinanceService : public ExchangeService,
                       public SpotOrderListCancellation,
                       public FuturesMarketPriceSource {
 public:
  BinanceService() : ExchangeService(QStringLiteral("Binance"), QStringLiteral("")) {}
  static BinanceService& to() { return find<BinanceService>(); }
  // The registry's instance as the exchange "Binance", with the spot
  // adapter and, where a socket service is registered, the futures one
  // (binance_service_registration.cpp). Start-up installs it.
  static TradePlatformRegistration platformRegistration();
  // The public instrument lists, spot (/api/v3/exchangeInfo) and USDⓈ-M
  // (/fapi/v1/exchangeInfo), asked at once as catalog rows
  // (binance_service_instrument_lists.cpp). A list that could not be read
  // (a failed request, an error or empty answer) is none; nothing throws.
  static QCoro::Task<ExchangeSymbolRules> fetchInstrumentLists();

  // The USDT-margined leverage of a symbol, clamped to 1..125. Result
  // {"success": true, "symbol", "leverage", "raw"} or {"success": false,
  // "message", "raw"}; an answer without "leverage" is a failure.
  bool answersFuturesLeverage() const override { return true; }
  QCoro::Task<Value> setFuturesLeverage(SecretText apiKey, SecretText apiSecret, QString symbol, int leverage) override;

  // The spot ticker socket and the USDT-margined one close; the candle
  // sockets stay for the stream hub.
  void onClose() override;

  // --- Public market data (binance_service_market_data.cpp). Nothing here
  // is signed; a failure prints its line and gives the empty result, only a
  // missing exchange-table key raises.

  // "Futures" asks /fapi/v1/klines (limit 1..1500), anything else
  // /api/v3/klines (1..1000); mode is not used. A row that is no array or
  // whose open time is no integer spoils the whole answer.
  QCoro::Task<KlinePage> fetchKlinePage(QString symbol, QString interval, int limit, QString mode, QString marketType,
                                        std::optional<qint64> startTime, std::optional<qint64> endTime) override;
  // 100 levels: spot, USDT-margined for mode "USDT", else coin-margined.
  QCoro::Task<std::optional<DepthBookModel>> getDepth(QString mode, QString symbol, QString marketType) override;
  // The rows of the settings' market mode.
  QCoro::Task<ValueList> getMarketPrice() override;
  // The 24-hour ticker rows as the exchange sends them.
  QCoro::Task<ValueList> getMarketPriceSpot();
  QCoro::Task<ValueList> getMarketPriceFutures() override;
  // USDT- and USDC-quoted perpetuals only: "symbol" trimmed and upper-cased,
  // "mode" the quote asset.
  QCoro::Task<ValueList> getMarketPriceFuturesUsdt();

  // --- Market sockets (binance_service_market_streams.cpp), each under its
  // key in WebSocketService with the address of the exchange table.

  QCoro::Task<void> connectSocket(SocketRole role, OnConnected onConnected) override;
  std::shared_ptr<WebSocketFrameStream> socketStream(SocketRole role) override;
  // Nothing is sent while the socket does not exist.
  QCoro::Task<void> sendOnSocket(SocketRole role, Value payload) override;
  QCoro::Task<void> closeSocket(SocketRole role) override;
  // The WebSocketService key of the role's socket.
  static const QString& socketKey(SocketRole role);

  // {"method", "params": [lower-cased symbol + "@kline_" + interval or
  // "@aggTrade"], "id": requestId}.
  Value buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildAggTradeSubscribe(const QString& requestId, const QString& symbol) override;
  Value buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) override;
  // symbol + "@depth" with the next subscribe id, on the spot candle socket
  // for "Spot", else on the USDT-margined one; mode is not used.
  QCoro::Task<void> depthSubscribe(QString mode, QString symbol, QString marketType) override;
  QCoro::Task<void> depthUnsubscribe(QString mode, QString symbol, QString marketType) override;

  // The keys of the service's sockets in WebSocketService.
  static inline const QString kSpotMarketWsKey = QStringLiteral("binance_market");
  static inline const QString kSpotKlineWsKey = QStringLiteral("binance_kline");
  static inline const QString kFuturesMarketWsKey = QStringLiteral("binance_futures_usdt");
  static inline const QString kFuturesKlineWsKey = QStringLiteral("binance_futures_kline_usdt");
  static inline const QString kFuturesUserWsKey = QStringLiteral("binance_user_futures");

  // "Perpetual" for a symbol without a "_" part or ending "_PERP"; for a
  // YYMMDD delivery the quarter label (by local today) and MMDD; otherwise
  // the last part.
  QString getContractTagText(const QString& symbol) override { return formatContractLabel(symbol); }

  // --- Order requests of the adapters (binance_service_futures_orders.cpp).

  // A signed request's outcome. A status-0 answer (the network failed)
  // counts as a failure.
  struct SignedOutcome {
    bool answered = false;
    Value data;
    Value errorBody;        // decoded body of a failed answer, or null
    QString failureText;    // empty when answered
    int failureStatus = 0;  // HTTP status of the failure, 0 for none
    bool noAnswer = false;  // the client's status 0 after its own attempts
    QString retryAfter;     // the failure's Retry-After in whole seconds, empty when absent or unreadable
    bool sent = false;      // the request left the terminal (a rate-limit hold refuses it unsent)
  };
  // A signed look-up of the order road (a GET) on "futures_usdt_http",
  // through the base's rate-limit hold and the clock retry; each answer is
  // waited for binance::kOrderAnswerLimitMs.
  QCoro::Task<SignedOutcome> signedFuturesOrderRequest(QString method, SecretText apiKey, SecretText apiSecret,
                                                       QString path, ValueMap params);
  // The same on "spot_http", for the spot order adapter's look-ups.
  QCoro::Task<SignedOutcome> signedSpotOrderRequest(QString method, SecretText apiKey, SecretText apiSecret,
                                                    QString path, ValueMap params);
  // A signed write of the order road ("POST", "PUT" or "DELETE" on
  // `baseKey`) as the road's answer, sent with the road's context: the
  // base's rate-limit hold refuses it unsent; refused for its clock (nothing
  // done) it is signed again and sent once more. An empty key or secret
  // sends nothing.
  QCoro::Task<exchange_shared::WriteAnswer> signedOrderWrite(QString method, SecretText apiKey, SecretText apiSecret,
                                                             QString baseKey, QString path, ValueMap params,
                                                             CallContext context);
  // REST cancels: the exchange's answer map; an error body becomes
  // {"success": false, "message"} so it never reads as a cancel; an empty
  // map when nothing identifies the order (nothing is sent). An answer that
  // leaves the order's fate open is settled by querying the order
  // (cancelOnOrderRoad); afterUnansweredTry: a socket cancel before this
  // one got no answer, so a -2011 may mean it worked.
  QCoro::Task<Value> cancelFuturesOrder(SecretText apiKey, SecretText apiSecret, QString symbol,
                                        std::optional<QString> orderId, std::optional<QString> clientOrderId,
                                        bool afterUnansweredTry = false);
  QCoro::Task<Value> cancelFuturesAlgoOrder(std::optional<QString> algoId, SecretText apiKey, SecretText apiSecret,
                                            std::optional<QString> clientAlgoId, QString symbol,
                                            bool afterUnansweredTry = false);

  // --- Spot cancels (binance_service_spot_cancels.cpp): signed DELETE
  // "/api/v3/order" (by order id, else client id) and "/api/v3/orderList"
  // (by a numeric list id, else the list's client id) on "spot_http". A
  // blank symbol or identifier, or one outside Binance's documented form,
  // sends nothing. The answer reads by readSpotCancelAnswer.
  QCoro::Task<Value> cancelSpotOrder(SecretText apiKey, SecretText apiSecret, QString symbol,
                                     std::optional<QString> orderId, std::optional<QString> clientOrderId);
  QCoro::Task<Value> cancelSpotOrderList(SecretText apiKey, SecretText apiSecret, QString symbol,
                                         std::optional<QString> listId, std::optional<QString> listClientId) override;
  // Nothing: {"success": false, "message": "Binance cancel failed"}. A
  // "code" other than 0: the answer with "success" false and "message"
  // "Binance error: <code> <msg>". Otherwise the answer with "success" true.
  static Value readSpotCancelAnswer(const ValueMap& answer);

  // --- User-stream events and futures position history
  // (binance_service_user_events.cpp, binance_position_history.cpp).

  // Routes a pushed event to the handlers: "executionReport" on the spot
  // stream; "ORDER_TRADE_UPDATE", "ALGO_UPDATE" and "ACCOUNT_UPDATE" on the
  // futures stream. Other types are ignored; a malformed event is reported
  // in one line and changes no row. The first form writes into the
  // registered order service.
  void handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) override;
  void handleUserWsEvent(UserStreamOrderPort& orders, const QString& accountKey, const WebSocketFrame& frame,
                         bool isFutures);
  // The account's closed USDT-margined positions rebuilt from its trades of
  // the futures history symbols, newest close first. Throws when a signed
  // request fails, so the refresh keeps the rows it has.
  QCoro::Task<ValueList> fetchFuturesPositionHistory(SecretText apiKey, SecretText apiPassphrase,
                                                     SecretText apiSecret, CallContext context = {}) override;

  // The translated message of a failed answer: Binance's code and message
  // when present, else "binance_api_request_failed".
  static QString resolveApiError(const Value& answer);

  // --- Account lists: open orders, order lists, histories and positions as
  // neutral rows (binance_service_spot_lists.cpp,
  // binance_service_futures_lists.cpp). A fetch throws when one of its
  // signed requests fails, so a refresh keeps the rows it has; the context
  // reaches every request.
  QCoro::Task<ValueList> fetchSpotOpenOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                             CallContext context = {}) override;
  QCoro::Task<ValueList> fetchSpotOrderHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  QCoro::Task<ValueList> fetchSpotTradeHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  QCoro::Task<ValueList> fetchFuturesOpenOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                CallContext context = {}) override;
  QCoro::Task<ValueList> fetchFuturesOrderHistory(SecretText apiKey, SecretText apiPassphrase,
                                                  SecretText apiSecret, CallContext context = {}) override;
  QCoro::Task<ValueList> fetchFuturesPositions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;

  // Row mappers: one exchange map in, one fresh neutral row out.
  static Value mapSpotOrder(const Value& order);
  static Value mapSpotTrade(const Value& trade);
  // None for a list without legs.
  static std::optional<Value> mapSpotOpenOrderList(const Value& list);
  // A list whose main leg is among the rows is written over that row;
  // otherwise it is appended.
  static ValueList mergeSpotOrderListsIntoOpenOrders(const ValueList& rows, const ValueList& lists);
  static Value mapFuturesLimitOrder(const Value& order);
  static Value mapFuturesAlgoOpenOrder(const Value& order);
  static Value mapFuturesLimitHistoryOrder(const Value& order);
  // Copies with "groupKey" where the client id names a TP/SL or OCO group.
  static ValueList mergeFuturesOpenOrders(const ValueList& rows);
  static QString resolveGroupKey(const Value& row);
  static QString normalizeAlgoGroupKey(const QString& clientId);
  // The symbols of the per-symbol history queries, at most 20: the futures
  // chart symbols of USDT perpetuals in the catalog, or the spot chart
  // symbols without repeats.
  static QStringList resolveHistorySymbols(bool futures);

  // How long a base waits after a 429 or 418 without a readable Retry-After.
  static constexpr qint64 kDefaultRetryAfterMs = 60'000;
  // A signed GET waits out at most this much of a base's hold and fails at
  // once when more is left, so no request outlives the refresh that made it
  // and none piles up for the end of a long ban. Any other signed request
  // fails at once while its base is held.
  static constexpr qint64 kMaxRateLimitWaitMs = 20'000;

 protected:
  // What an HTTP 400 of a list request means. For a per-symbol query it is
  // most often a symbol the exchange does not list: no rows for it.
  enum class On400 { fail, emptyQuiet, emptyLogged };
  // A signed GET whose failure (no answer, an HTTP error, a body that is no
  // list, Binance's error object) throws Error, a 400 as on400 says. Empty
  // credentials send nothing.
  QCoro::Task<ValueList> fetchSignedList(SecretText apiKey, SecretText apiSecret, QString baseKey, QString path,
                                         ValueMap query, CallContext context, On400 on400 = On400::fail);
  // A fetch of several requests goes on after a wait only while the service
  // lives: an expired guard fails it as a failed request of path would.
  LifetimeGuard requestGuard() const { return lifetime_.guard(); }
  static void throwIfClosed(const LifetimeGuard& guard, const QString& path);

 private:
  // One signed GET per symbol with the query "symbol", mapped and joined
  // in symbol order.
  QCoro::Task<ValueList> fetchPerSymbol(SecretText apiKey, SecretText apiSecret, QString baseKey, QString path,
                                        QStringList symbols, Value (*map)(const Value&), CallContext context,
                                        On400 on400);
  QCoro::Task<ValueList> fetchFuturesOpenAlgoOrders(SecretText apiKey, SecretText apiSecret, ValueList openOrders,
                                                    CallContext context);
  struct RateLimitHold {
    qint64 untilMs = 0;  // on kw::clock()
    int status = 0;      // 429 or 418
  };
  enum class RateLimitWait { ready, closed, refused };
  // A 429 or 418 holds the base's signed requests for its Retry-After (the
  // default when there was none readable).
  void noteRateLimit(const QString& baseKey, int status, std::optional<qint64> retryAfterMs);
  // Waits on the scheduler until the base's hold has passed; refused when
  // more than maxWaitMs is left, closed when the service closed.
  QCoro::Task<RateLimitWait> waitForRateLimit(QString baseKey, qint64 maxWaitMs);
  // The failure a refused request answers: the hold's status and what is left.
  SignedOutcome rateLimitedOutcome(const QString& baseKey) const;

  // Mapping helpers of the list rows: a field is copied only when present
  // (not null), so absent stays absent; entries that are not maps are skipped.
  static void copyReceived(Value& row, const Value& from, std::initializer_list<const char*> keys);
  static void copyFirstReceived(Value& row, const char* to, const Value& from, const char* first, const char* second);
  static ValueList mapEntries(const ValueList& entries, Value (*map)(const Value&));
  // The keys plain and history futures rows share, from "status" on.
  static void insertFuturesOrderState(Value& row, const Value& order, double takeProfit, double stopLoss,
                                      double margin, double marginRatio);

  QHash<QString, RateLimitHold> rateLimitHolds_;  // by base key
  Lifetime lifetime_;

 protected:
  // Signed REST requests: "timestamp" from BinanceTimeSync and "recvWindow"
  // 60000 replace the caller's, the query is signed as sent, the key goes in
  // "X-MBX-APIKEY". An empty key or secret sends nothing. A clock error is
  // retried once with a fresh measurement and a new signature. Only a
  // missing exchange-table key raises.
  QCoro::Task<BinanceSignedResult<ValueMap>> signedGetMap(SecretText apiKey, SecretText apiSecret, QString baseKey,
                                                          QString path);
  // With suppress400Log, an HTTP 400 failure prints nothing.
  QCoro::Task<BinanceSignedResult<ValueList>> signedGetList(SecretText apiKey, SecretText apiSecret, QString baseKey,
                                                            QString path, ValueMap query = {},
                                                            bool suppress400Log = false);
  // POST "/fapi/v1/leverage" on "futures_usdt_http"; a failure without
  // Binance's error object gives {"message": failure text}.
  QCoro::Task<BinanceSignedResult<ValueMap>> signedPostMap(SecretText apiKey, SecretText apiSecret, ValueMap params);
  QCoro::Task<BinanceSignedResult<ValueMap>> signedDeleteMap(SecretText apiKey, SecretText apiSecret, QString baseKey,
                                                             QString path, ValueMap params);

 private:
  // A cancel on the order road: DELETE `path` with `params` once; an answer
  // that leaves the order's fate open (binance::cancelNeedsOrderQuery) is
  // settled by `lookUp`, what it finds read by binance::settledCancelAnswer;
  // any other answer is what `readable` makes of it. Never sent again.
  using CancelReading = std::function<Value(const BinanceSignedResult<ValueMap>& answer)>;
  QCoro::Task<Value> cancelOnOrderRoad(SecretText apiKey, SecretText apiSecret, QString baseKey, QString path,
                                       ValueMap params, CancelReading readable, exchange_shared::OrderLookUp lookUp,
                                       bool afterUnansweredTry = false);
  // One query of an order (GET `path` with the cancel's own identifying
  // params): a row when it names an order id or an algo id.
  // Each asks nothing once `guard` (the service's, taken with the cancel)
  // has expired.
  QCoro::Task<exchange_shared::OrderLookUpAnswer> queryOrder(LifetimeGuard guard, SecretText apiKey,
                                                             SecretText apiSecret, QString baseKey, QString path,
                                                             ValueMap ids);
  // The same for an order list: GET "/api/v3/orderList" by the list's id
  // (`ids`: orderListId, else origClientOrderId). A list still executing
  // reads open; a list all done cancelled unless a query of its legs finds
  // one filled (or cannot tell).
  QCoro::Task<exchange_shared::OrderLookUpAnswer> queryOrderList(LifetimeGuard guard, SecretText apiKey,
                                                                 SecretText apiSecret, QString symbol, ValueMap ids);
  // One signed request through its base's rate-limit hold and its clock
  // retry; tag names it in the retry line.
  QCoro::Task<SignedOutcome> signedRequest(QString method, QString tag, SecretText apiKey, SecretText apiSecret,
                                           QString baseKey, QString path, ValueMap params,
                                           CallContext context = {});
  static QString formatContractLabel(const QString& symbol);
  // An unsigned GET on a base of the exchange table: the answer's JSON
  // (null for an empty body), or none once failureLine and the failure are
  // printed (a failed request, status 0, a body that is no JSON). An empty
  // base sends nothing. Only a missing table key raises.
  static QCoro::Task<std::optional<Value>> publicGet(QString baseKey, QString path, ValueMap query,
                                                     QString failureLine);
  // One market's instrument list as catalog rows; none when unread.
  static QCoro::Task<std::optional<ValueList>> fetchInstrumentList(bool futures);
  // The depth frame with the next subscribe id, sent on the candle socket
  // of the market type.
  QCoro::Task<void> sendDepthFrame(QString method, QString symbol, QString marketType);

  // What the failure lines say of HttpService's status 0 (the network failed
  // after its own attempts).
  static inline const QString kNoAnswerText = QStringLiteral("no answer (status 0)");

  // Ids of the depth frames; only grows while the process runs.
  qint64 subscribeId_ = 1;

 public:
  // --- User data: listen keys, user-stream addresses, key checks and
  // balances (binance_service_user_streams.cpp, binance_service_account.cpp).
  // No line or error text carries a key, a secret or a listen key: the
  // user-stream URL holds the listen key, so lines name the socket key.

  // POST with "X-MBX-APIKEY" alone on "/api/v3/userDataStream" (spot) or
  // "/fapi/v1/listenKey"; none on any failure.
  QCoro::Task<std::optional<QString>> createUserListenKey(SecretText apiKey, bool isFutures) override;
  // PUT with "listenKey"; never fails. 400 and 410 end it at once; any other
  // failure, a network one included, is retried up to 30 attempts, waiting
  // n x 300 ms after the n-th on the scheduler.
  QCoro::Task<void> keepAliveUserListenKey(SecretText apiKey, bool isFutures, QString listenKey) override;
  // "<futures_user_stream>/private/ws/<key>" or "<spot_user_stream>/ws/<key>".
  QString buildUserWsUrl(bool isFutures, const QString& listenKey) override;
  // The account key + "_futures_user" or "_spot_user".
  QString buildUserWsKey(const QString& accountKey, bool isFutures) override;
  // True once the key passes verifyApiKey (spot and futures mode alike);
  // in futures mode the service's own futures user socket then opens under
  // kFuturesUserWsKey with its 1800 s keep-alive.
  QCoro::Task<bool> loginHandle(AccountLoginRequest account) override;
  // Closes the futures user socket, its listen key's keep-alive and the key
  // a login opened whose account was not stored.
  QCoro::Task<void> abandonLogin() override;
  // The restriction object with "status" 0, or {"status": 1, "message"}:
  // Binance's error, "verify_failed", or "unsupported_unified_account" for a
  // portfolio-margin key. A key that may withdraw passes with "warning"
  // ("binance_withdrawal_right_warning").
  QCoro::Task<Value> verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase) override;
  // The restriction object as it came, or {"status": 1, "message"}.
  QCoro::Task<Value> verifyApiPermissions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret) override;
  // "v2/account.balance" over the WebSocket API on "<wsKey>_wsapi_balance",
  // waiting at most 3 s on the scheduler; REST when that gives nothing.
  // The rows go into the account of wsKey in AppConstants::apiAccount.
  QCoro::Task<void> requestUserBalance(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                       bool isFutures, QString wsKey) override;
  // "/fapi/v2/account" or "/api/v3/account"; empty on any failure.
  QCoro::Task<ValueList> fetchUserBalanceList(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                              bool isFutures) override;
  std::optional<ValueList> parseUserBalanceList(const WebSocketFrame& frame) override;
  // Writes a non-empty list into the first listed account of the socket
  // key's account, dropping its "balanceText"; one notification.
  static void updateBalanceListByWsKey(const QString& wsKey, const ValueList& balances);

  static constexpr int kKeepAliveAttempts = 30;
  static constexpr qint64 kKeepAliveStepMs = 300;
  static constexpr qint64 kListenKeyKeepAliveMs = 1'800'000;
  static constexpr qint64 kBalanceAnswerWaitMs = 3'000;

 protected:
  // User data: the WebSocket API address of account requests (futures
  // "/ws-fapi/v1"; spot the table's "spot_user_ws", else the built-in one).
  static QString resolveWsApiUrl(bool isFutures);
  // The service's own futures user connection (loginHandle) and its timer;
  // closeUserData ends them and every keep-alive still running.
  QCoro::Task<void> connectFuturesUserWs(QString listenKey);
  void startFuturesListenKeyKeepAlive(SecretText apiKey);
  void closeUserData();
  const std::optional<QString>& futuresListenKey() const { return futuresListenKey_; }
  bool futuresKeepAliveActive() const { return futuresKeepAlive_.isActive(); }

 private:
  // User data: one listen-key request (POST or PUT) on a market's base.
  QCoro::Task<std::optional<QString>> createListenKey(SecretText apiKey, bool isFutures);
  QCoro::Task<void> retryKeepAlive(SecretText apiKey, bool isFutures, QString listenKey);
  std::optional<QString> futuresListenKey_;
  TimerHandle futuresKeepAlive_;
  std::unique_ptr<Lifetime> futuresUserSubscription_;
  // Ends with the service, so a late keep-alive or connect touches nothing.
  Lifetime userLifetime_;
};

}  // namespace kw
