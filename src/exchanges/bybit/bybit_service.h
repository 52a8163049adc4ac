#pragma once

#include "exchanges/bybit/modify/bybit_spot_order_amend.h"
#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/platform/exchange_service.h"
#include "services/platform/position_trading_stop.h"
#include "services/platform/trade_platform_router.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace kw {

class UserStreamOrderPort;

// One Bybit order named for a cancel or a look-up: the symbol and an order
// id or, without one, the client order id (orderLinkId).
struct BybitOrderRef {
  SecretText apiKey{};
  SecretText apiSecret{};
  QString symbol{};
  std::optional<QString> orderId{};
  std::optional<QString> clientOrderId{};
  std::optional<QString> category{};  // "linear" when none (bybit::resolveCancelCategory)
};

// What a look-up of one order learnt: found, not listed by any answer that
// came, or not known because a request failed.
struct BybitOrderLookup {
  enum class State { found, notFound, failed };
  State state = State::notFound;
  Value order{};  // the exchange's object when found
};

// The ByBit exchange adapter: Bybit v5 public market data (tickers, candles,
// books and the four public sockets), the signed request frame, and the
// account: key checks, balances, the private socket and its pushes, the
// order and position lists, futures cancels and look-ups, leverage, the
// position's trading stop and spot amends. Orders are placed by the
// adapters its registration installs (bybit_futures_adapter.h); the base
// keeps only the socket keys and contract tags it shares with the other
// exchanges.
class ByBitService : public ExchangeService, public PositionTradingStop, public BybitSpotOrderAmend {
 public:
  ByBitService() : ExchangeService(QStringLiteral("ByBit"), QStringLiteral("_bybit")) {}
  static ByBitService& to() { return find<ByBitService>(); }
  // The registry's instance as the exchange "ByBit", with its order
  // adapters where a socket service is registered
  // (bybit_service_registration.cpp). Start-up installs it.
  static TradePlatformRegistration platformRegistration();

  // The pending ticker batches end with the service; the sockets stay with
  // WebSocketService until the hub closes them.
  void onClose() override;

  // --- Public market data (bybit_service_market_data.cpp), unsigned, on
  // "spot_http" for every category. A failure prints its line and gives the
  // empty result; only a missing exchange-table key raises.

  // Category by bybit::klineCategory; limit 200 unless positive; start and
  // end only when positive. Candles oldest first; an interval without a
  // Bybit code asks nothing and gives none.
  QCoro::Task<KlinePage> fetchKlinePage(QString symbol, QString interval, int limit, QString mode, QString marketType,
                                        std::optional<qint64> startTime, std::optional<qint64> endTime) override;
  // 100 levels a side, sorted; the update id is the answer's "u".
  QCoro::Task<std::optional<DepthBookModel>> getDepth(QString mode, QString symbol, QString marketType) override;
  // "Spot": the spot rows; otherwise linear, then inverse (one after the
  // other). Rows in bybit::normalizeTicker's form.
  QCoro::Task<ValueList> getMarketPrice() override;
  // One category's rows in the exchange's order; empty on any failure.
  QCoro::Task<ValueList> fetchTickerList(QString category);

  // --- Public sockets (bybit_service_market_streams.cpp), each under its key
  // in WebSocketService with the address of the data source's table row.

  // The ticker sockets subscribe "tickers.<symbol>" after every connect,
  // reconnects included, in batches (bybit::tickerBatchSize) kTickerBatchPauseMs
  // apart. The futures sockets reach the inverse endpoint when the futures
  // chart list is all coin-margined, else the linear one.
  QCoro::Task<void> connectSocket(SocketRole role, OnConnected onConnected) override;
  std::shared_ptr<WebSocketFrameStream> socketStream(SocketRole role) override;
  // The hub's frame rewritten into Bybit's form (bybit::toBybitFrame);
  // nothing is sent while the socket does not exist.
  QCoro::Task<void> sendOnSocket(SocketRole role, Value payload) override;
  QCoro::Task<void> closeSocket(SocketRole role) override;
  // The WebSocketService key of the role's socket.
  static const QString& socketKey(SocketRole role);

  // {"method", "params": [topic], "id"}: "kline.<code>.<SYMBOL>" and
  // "publicTrade.<SYMBOL>". A candle frame of an interval without a Bybit
  // code is null, which the hub reads as "cannot stream".
  Value buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildAggTradeSubscribe(const QString& requestId, const QString& symbol) override;
  Value buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) override;
  // "orderbook.50.<SYMBOL>" without an id, on the futures candle socket for
  // "Futures", else on the spot one.
  QCoro::Task<void> depthSubscribe(QString mode, QString symbol, QString marketType) override;
  QCoro::Task<void> depthUnsubscribe(QString mode, QString symbol, QString marketType) override;

  // The ticker symbols a socket subscribes: the catalog's ByBit rows of the
  // type ("SPOT" or "FUTURES"), else the exchange's ticker lists of the
  // socket's categories; trimmed, upper-cased, no blanks or repeats.
  QCoro::Task<QStringList> resolveTickerSymbols(bool futures, QStringList categories);

  // --- Signed requests (bybit_service_signed_requests.cpp) on the base's
  // scheme, host and port ("spot_http"; its path is dropped), with the five
  // X-BAPI headers. The query or JSON body is written once and exactly those
  // bytes are sent and signed. HttpService's answer or failure as is; only a
  // missing table key raises before anything is sent.
  // The context's probe hears failing HTTP statuses.
  QCoro::Task<HttpServiceResponse<Value>> signedGet(SecretText apiKey, SecretText apiSecret, QString path,
                                                    ValueMap query, CallContext context = {});
  QCoro::Task<HttpServiceResponse<Value>> signedPost(SecretText apiKey, SecretText apiSecret, Value body, QString path,
                                                     CallContext context = {});
  // The same over a body already written as it goes on the wire.
  QCoro::Task<HttpServiceResponse<Value>> signedPostText(SecretText apiKey, SecretText apiSecret, QString bodyText,
                                                         QString path, CallContext context = {});

  static inline const QString kSpotMarketWsKey = QStringLiteral("ByBit_market");
  static inline const QString kSpotKlineWsKey = QStringLiteral("ByBit_kline");
  static inline const QString kFuturesMarketWsKey = QStringLiteral("ByBit_futures_usdt");
  static inline const QString kFuturesKlineWsKey = QStringLiteral("ByBit_futures_kline_usdt");
  static constexpr qint64 kTickerBatchPauseMs = 80;

 private:
  // Subscribes the socket's ticker topics in batches; ends quietly when the
  // service closes between them.
  QCoro::Task<void> subscribeTickers(QString key, bool futures);
  QCoro::Task<void> sendDepthFrame(QString method, QString symbol, QString marketType);

  Lifetime lifetime_;

  // --- The account: key checks, balances and the private socket
  // (bybit_service_account.cpp, bybit_service_user_sockets.cpp).
  // Credentials come as key, passphrase, secret; Bybit has no passphrase
  // and the service keeps none of them.
 public:

  // The add-account check: the key verified over REST first, then the
  // key's private socket of the settings' market mode under
  // verificationWsKey, logged in and subscribed, closed once it answered.
  // True only for a verified key whose socket login succeeded.
  QCoro::Task<bool> loginHandle(AccountLoginRequest account) override;
  // GET /v5/user/query-api: {"status": 0, "message": "", "data"} for
  // retCode 0; status 1 with Bybit's retMsg, else the translated
  // "verify_failed".
  QCoro::Task<Value> verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase) override;
  // The key's rights from the same answer, read, never tried: status 0
  // when it may trade spot and futures, with a "warning" when it may
  // withdraw; status 1 otherwise (Bybit's retMsg, else "verify_failed" for
  // an answer that proves nothing), the flags false on a failure.
  QCoro::Task<Value> verifyApiPermissions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret) override;
  // GET /v5/account/wallet-balance (UNIFIED) as balance rows; empty on any
  // failure, one USDT row of 0 when nothing is held.
  QCoro::Task<ValueList> fetchUserBalanceList(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                              bool isFutures) override;
  // The rows of a wallet push; none for any other frame.
  std::optional<ValueList> parseUserBalanceList(const WebSocketFrame& frame) override;
  // Bybit has no listen key: the time in ms as text lets the session go on.
  QCoro::Task<std::optional<QString>> createUserListenKey(SecretText apiKey, bool isFutures) override;
  // resolveUserWsUrl(isFutures); the listen key is not used.
  QString buildUserWsUrl(bool isFutures, const QString& listenKey) override;
  // Logs in (the login flag of the key is false from the start of every
  // call, so a reconnected socket counts as logged out until its login
  // answers) and subscribes "wallet", "order", "execution" and, for
  // futures, "position". A refused "Params Error" login is tried once more
  // in the REST-style form. Nothing is subscribed without a login.
  QCoro::Task<void> initUserWs(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, bool isFutures,
                               QString wsKey) override;
  // "wallet" again on a socket that is logged in and connected; else
  // nothing.
  QCoro::Task<void> requestUserBalance(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                       bool isFutures, QString wsKey) override;

  // Whether the key's socket is logged in and connected.
  bool isUserWsAuthed(const QString& wsKey) const;
  // The exchange table's "futures_user_ws" / "spot_user_ws", else Bybit's
  // own private address.
  static QString resolveUserWsUrl(bool isFutures);
  // The add-account check's socket key: the trimmed platform + "::ByBit"
  // ("ByBit" alone for a blank one) + the user-socket suffix of the mode.
  static QString verificationWsKey(const QString& platform, bool isFutures);

  static inline const QString kPrivateWsUrl = QStringLiteral("wss://stream.bybit.com/v5/private");

 private:
  std::map<QString, bool> userWsAuthed_;

  // --- Private socket pushes (bybit_service_user_events.cpp): each frame
  // of an account's socket written into the order service's lists.
 public:
  // Through the registry's order service; nothing without one.
  void handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) override;
  // Futures sockets: "position" rows merged per position key, "order" rows
  // between the open orders and the history (a fill also moving the
  // position at once: an opening fill adds an optimistic row, a closing
  // fill shrinks or removes it), "execution" asking for positions after an
  // opening fill, "wallet" refreshing the positions' margin ratios. Spot
  // sockets: "order" and "execution" rows. Malformed frames change nothing.
  void handleUserWsEvent(UserStreamOrderPort& orders, const QString& accountKey, const WebSocketFrame& frame,
                         bool isFutures);
  // After a fill without a position push, positions are fetched at these
  // waits from its start until a position write lands.
  static constexpr qint64 kPositionFallbackWaitsMs[] = {80, 260, 800};

 private:
  void handleFuturesPositions(UserStreamOrderPort& orders, const QString& accountKey, const ValueList& data,
                              const QString& topic);
  void handleFuturesOrders(UserStreamOrderPort& orders, const QString& accountKey, const ValueList& data);
  void handleSpotEvent(UserStreamOrderPort& orders, const QString& accountKey, const ValueList& data,
                       const QString& topic);
  // Adds or closes the position a filled order moves; true when a close
  // was applied.
  bool applyOptimisticClose(UserStreamOrderPort& orders, const QString& accountKey, const Value& order);
  void upsertOptimisticPosition(UserStreamOrderPort& orders, const QString& accountKey, const QString& category,
                                const Value& order);
  void notePositionWrite(UserStreamOrderPort& orders, const QString& accountKey);
  void schedulePositionFallbackRefresh(UserStreamOrderPort& orders, const QString& accountKey);
  static QCoro::Task<void> runPositionFallback(ByBitService* self, LifetimeGuard guard, UserStreamOrderPort* orders,
                                               QString accountKey, qint64 startMs);

  std::map<QString, qint64> lastPositionWriteAtMs_;
  std::set<QString> pendingPositionFallback_;

  // --- Futures order cancel and look-up over REST
  // (bybit_service_orders.cpp).
 public:
  // POST /v5/order/cancel with the trimmed upper-cased symbol and one id
  // (the order id, else the client order id), on the order road: sent once,
  // an open outcome (no answer, a cut or unreadable one) settled by looking
  // the order up (bybit::cancelFound). The accepted answer's "result";
  // {"success": false, "message": Bybit's retMsg, "code"} for a refusal;
  // a failure with "cancelSettled" when the look-up decided; the empty map
  // when there was nothing to send. With strictVerify the order is looked up until it left the
  // working states (up to kCancelVerifyAttempts, kCancelVerifyDelayMs
  // apart): an order no answer lists counts as gone, a failed look-up
  // proves nothing, and an unconfirmed cancel is {"success": false,
  // "message": the pending-confirmation text, "raw": the result}.
  QCoro::Task<Value> cancelFuturesOrder(BybitOrderRef order, bool strictVerify = false);
  // The order's object from "/v5/order/realtime", else "/v5/order/history",
  // over the category's queries (linear in USDT then USDC, else the one
  // category; both categories when none is named). Each request runs with
  // the context given.
  QCoro::Task<BybitOrderLookup> lookUpFuturesOrder(BybitOrderRef order, CallContext context = {});
  // The found object; none when not found or not known.
  QCoro::Task<std::optional<Value>> fetchFuturesOrderDetail(BybitOrderRef order);
  // True once a look-up shows the order out of the working states or not
  // listed; false after the attempts, failed look-ups included.
  QCoro::Task<bool> verifyFuturesOrderCanceled(BybitOrderRef order);

  static constexpr int kCancelVerifyAttempts = 8;
  static constexpr qint64 kCancelVerifyDelayMs = 250;

  // --- Leverage and the position's trading stop
  // (bybit_service_position_settings.cpp). Answers {"success", "message"
  // [, "retCode"][, "noop"]}; nothing is sent for a blank symbol.

  // POST /v5/position/set-leverage, the same leverage both ways. A
  // leverage not above 0 is refused; Bybit's "leverage not modified"
  // counts as success with "noop" true. The base's integer form is the
  // same request.
  QCoro::Task<Value> setFuturesLeverage(SecretText apiKey, SecretText apiSecret, QString symbol,
                                        int leverage) override {
    return setFuturesLeverage(std::move(apiKey), std::move(apiSecret), std::move(symbol), double(leverage),
                              std::nullopt);
  }
  QCoro::Task<Value> setFuturesLeverage(SecretText apiKey, SecretText apiSecret, QString symbol, double leverage,
                                        std::optional<QString> category = std::nullopt);
  // POST /v5/position/trading-stop for the whole position ("Full"), on the
  // order road: an open outcome is settled by the position's row
  // ("/v5/position/list"), done when it holds every leg sent. A price of 0
  // removes its leg, none leaves it; a negative or non-finite price is
  // refused before anything is sent. The empty map for a blank symbol or no
  // price. A refusal of the base-price form reads as the translated
  // direction message, any other shows Bybit's text.
  QCoro::Task<Value> updateFuturesPositionTpSl(SecretText apiKey, SecretText apiSecret, QString symbol,
                                               std::optional<double> takeProfit, std::optional<double> stopLoss,
                                               QString category, QString positionSide, QString triggerBy) override;

  // --- Spot order amend (bybit_service_spot_amend.cpp).

  // POST /v5/order/amend of an open spot order, on the order road (an open
  // outcome is settled by the order's row: done when it still works and
  // holds every price sent): the limit and trigger prices and the attached
  // take-profit and stop-loss, each floored to the symbol's tick before it
  // is sent. A take-profit or stop-loss of 0
  // removes it; a negative price, or one the tick floors to 0, is refused
  // before anything is sent. Success: Bybit's answer with "success" true
  // and the "__effective..." prices sent; failure: "success" false with
  // Bybit's retMsg or a translated text.
  QCoro::Task<Value> amendSpotOrderByMap(SecretText apiKey, SecretText apiSecret, Value order,
                                         std::optional<double> price, std::optional<double> stopLoss,
                                         std::optional<double> takeProfit, std::optional<double> triggerPrice) override;
  double quantizeSpotAmendPrice(const QString& symbol, double price) const override {
    return quantizeSpotPriceForAmend(symbol, price);
  }
  // The price floored to the symbol's spot tick (catalog "priceFilter"
  // "tickSize", else "price_place" decimals); without one, truncated to 4
  // decimals. A price not above 0 as it is.
  static double quantizeSpotPriceForAmend(const QString& symbol, double price);
  // The spot tick of the catalog's ByBit row; 0 when unknown.
  static double resolveSpotTickSize(const QString& symbol);

  // --- Order, position and history lists over REST
  // (bybit_service_lists.cpp). Futures lists ask linear in USDT, linear in
  // USDC, then inverse, one after the other; the histories cover the seven
  // days before the call; only the first page of each answer is read. A
  // request whose list does not come fails the fetch, so the lists keep
  // the rows they hold.
 public:
  // Working orders by the one working-state rule.
  QCoro::Task<ValueList> fetchFuturesOpenOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                CallContext context = {}) override;
  QCoro::Task<ValueList> fetchFuturesOrderHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                  CallContext context = {}) override;
  // Positions whose size is not 0.
  QCoro::Task<ValueList> fetchFuturesPositions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  // "/v5/position/closed-pnl" as closed-position rows: linear once (the
  // path takes no settle coin; each row's coin comes from its symbol),
  // then inverse.
  QCoro::Task<ValueList> fetchFuturesPositionHistory(SecretText apiKey, SecretText apiPassphrase,
                                                     SecretText apiSecret, CallContext context = {}) override;
  QCoro::Task<ValueList> fetchSpotOpenOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                             CallContext context = {}) override;
  QCoro::Task<ValueList> fetchSpotOrderHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  QCoro::Task<ValueList> fetchSpotTradeHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  // The translated "perpetual" or "delivery_label".
  QString getContractTagText(const QString& symbol) override;

 private:
  // The listed objects of one signed GET; throws kw::Error naming `what`
  // when the list did not come.
  QCoro::Task<ValueList> fetchListed(SecretText apiKey, SecretText apiSecret, QString path, ValueMap query,
                                     CallContext context, QString what);
  QCoro::Task<void> fetchFuturesLists(
      SecretText apiKey, SecretText apiSecret, QString path, ValueMap extra, CallContext context, QString what,
      std::function<void(const Value& object, const QString& category, const QString& settleCoin)> each);
  // A spot list ("category" spot, 100 rows) mapped; with workingOnly the
  // realtime list's working orders alone.
  QCoro::Task<ValueList> fetchSpotLists(SecretText apiKey, SecretText apiSecret, QString path, CallContext context,
                                        QString what, Value (*map)(const Value&), bool workingOnly);
};

}  // namespace kw
