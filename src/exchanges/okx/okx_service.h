#pragma once

#include "exchanges/okx/signing/okx_ws_login.h"
#include "foundation/observable.h"
#include "exchanges/okx/modify/okx_order_amends.h"
#include "services/platform/user_socket_extensions.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/exchange_service.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kw {

// The named arguments of a plain swap order's REST cancel.
struct OkxSwapCancel {
  SecretText apiKey{};
  SecretText apiSecret{};
  SecretText apiPassphrase{};
  QString symbol{};  // the instrument id, "BTC-USDT-SWAP"
  std::optional<QString> orderId{};
  std::optional<QString> clientOrderId{};  // sent only without an order id
};

// The OKX exchange adapter. Public market data is built: candles, books and
// tickers over REST, the two ticker sockets ("/ws/v5/public") and the two
// candle sockets ("/ws/v5/business") with their channel frames. So are the
// account's private sockets with their login, the key checks and the
// balances, and of the order members the swap positions and orders over
// REST, their REST cancels and the algo orders' take-profit/stop-loss amend.
// The other order members still answer "not available" through the base.
class OkxService : public ExchangeService, public OkxTpSlAmends, public SecondUserSocket {
 public:
  OkxService() : ExchangeService(QStringLiteral("OKX"), QStringLiteral("_okx")) {}
  static OkxService& to() { return find<OkxService>(); }

  // --- Public market data (okx_service_market_data.cpp). Nothing here is
  // signed; a failure prints its line and gives the empty result, only a
  // missing exchange-table key raises.

  // GET /api/v5/market/history-candles: one request of `limit` candles
  // (200 when not above 0), "after" the end time and "before" the start
  // time when above 0; oldest first, short rows and rows without a time
  // dropped. An interval OKX has no bar for asks nothing.
  QCoro::Task<KlinePage> fetchKlinePage(QString symbol, QString interval, int limit, QString mode, QString marketType,
                                        std::optional<qint64> startTime, std::optional<qint64> endTime) override;
  // GET /api/v5/market/books with 100 levels a side, normalised and sorted.
  QCoro::Task<std::optional<DepthBookModel>> getDepth(QString mode, QString symbol, QString marketType) override;
  // The normalised tickers of the settings' market mode: SPOT for "Spot",
  // else SWAP.
  QCoro::Task<ValueList> getMarketPrice() override;
  // GET /api/v5/market/tickers of the instType, each row normalised
  // (okx::normalizeTicker); rows without a symbol are left out.
  QCoro::Task<ValueList> fetchTickerList(QString instType);

  // --- Public sockets (okx_service_market_streams.cpp), each under its key
  // in WebSocketService with the address of OKX's row.

  // The ticker sockets subscribe every ticker after each (re)connection,
  // in frames of kTickerBatchSize ids kTickerPauseMs apart.
  QCoro::Task<void> connectSocket(SocketRole role, OnConnected onConnected) override;
  std::shared_ptr<WebSocketFrameStream> socketStream(SocketRole role) override;
  // Nothing is sent while the socket does not exist.
  QCoro::Task<void> sendOnSocket(SocketRole role, Value payload) override;
  QCoro::Task<void> closeSocket(SocketRole role) override;
  // The WebSocketService key of the role's socket.
  static const QString& socketKey(SocketRole role);

  // {"op", "args": [{"channel", "instId"}]}; the id follows the settings'
  // market mode, not the socket the frame goes to. The request id is not
  // used. An interval without an OKX bar gives null: the hub then counts
  // the interval as one OKX cannot stream.
  Value buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildAggTradeSubscribe(const QString& requestId, const QString& symbol) override;
  Value buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) override;
  // The "books" channel, sent on the candle socket of the market type.
  QCoro::Task<void> depthSubscribe(QString mode, QString symbol, QString marketType) override;
  QCoro::Task<void> depthUnsubscribe(QString mode, QString symbol, QString marketType) override;

  // The instrument ids whose tickers a ticker socket subscribes: the OKX
  // rows of the settings' spot or futures catalog, else the exchange's own
  // ticker list; empty ids dropped, the first of repeats kept.
  QCoro::Task<QStringList> resolveSpotInstIds();
  QCoro::Task<QStringList> resolveFuturesInstIds();
  // Sends the ids on the socket key in frames of kTickerBatchSize, waiting
  // kTickerPauseMs on the scheduler between frames.
  static QCoro::Task<void> sendTickerBatches(QStringList instIds, QString wsKey);

  // --- Swap orders and positions over REST (okx_swap_orders.cpp; the
  // rows: okx_swap_rows.h). A failed request is printed and gives no rows,
  // its HTTP status reaching the context's probe; a request that got no
  // answer at all fails the fetch, so the lists keep the rows they hold.

  // GET /api/v5/account/positions (SWAP): the rows of non-zero positions,
  // each with its "contractValue" (0 where the size per contract is unknown).
  QCoro::Task<ValueList> fetchFuturesPositions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  // GET /api/v5/account/positions-history: the latest 100 closed positions.
  QCoro::Task<ValueList> fetchFuturesPositionHistory(SecretText apiKey, SecretText apiPassphrase,
                                                     SecretText apiSecret, CallContext context = {}) override;
  // orders-pending, then the algo orders of each type, an algo row that
  // repeats a held row merged into it.
  QCoro::Task<ValueList> fetchFuturesOpenOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                CallContext context = {}) override;
  // orders-history and the finished algo orders (triggered ones included).
  QCoro::Task<ValueList> fetchFuturesOrderHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                                  CallContext context = {}) override;
  // POST cancel-order / cancel-algos on the order road, once: the accepted
  // item with "success" true; a failure is the item (when OKX sent one) with
  // "success" false and "message" ("order_no_longer_open" for an order
  // filled or gone); an unknown outcome is settled by looking the order up.
  // The empty map when nothing names the order (nothing is sent).
  QCoro::Task<Value> cancelFuturesOrder(OkxSwapCancel cancel);
  QCoro::Task<Value> cancelFuturesAlgoOrder(std::optional<QString> algoId, SecretText apiKey, SecretText apiPassphrase,
                                            SecretText apiSecret, std::optional<QString> clientAlgoId, QString symbol);
  // POST amend-algos of the trigger prices on the order road, once;
  // {"success", "message"[, "code"]} or the accepted item (or the order's row
  // showing the change) with "success" true; the empty map when nothing
  // could be sent. A negative price is refused, 0 removes the leg.
  QCoro::Task<Value> amendFuturesAlgoOrder(std::optional<QString> algoId, SecretText apiKey, SecretText apiPassphrase,
                                           SecretText apiSecret, std::optional<QString> clientAlgoId,
                                           std::optional<double> stopLoss, QString symbol,
                                           std::optional<double> takeProfit);
  QCoro::Task<Value> amendAlgoOrder(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                    std::optional<QString> algoId, std::optional<QString> algoClOrdId,
                                    std::optional<double> stopLoss, QString symbol,
                                    std::optional<double> takeProfit) override;
  // The attached legs over REST (okx_service_tpsl_amends.cpp): a "-SWAP"
  // instrument's legs each to the entry that carries it, retried once on
  // 51527; any other instrument as a spot order, with the spot adapter's
  // tick. A negative price is refused, 0 removes the leg.
  QCoro::Task<Value> amendAttachedTpSlOrder(QString accountKey, SecretText apiKey, SecretText apiPassphrase,
                                            SecretText apiSecret, QString clOrdId, Value order, QString ordId,
                                            std::optional<double> stopLoss, QString symbol,
                                            std::optional<double> takeProfit) override;
  // The spot adapter's REST amends: attached legs with the order's new
  // price, and a spot algo order's legs.
  QCoro::Task<Value> amendSpotAttachedTpSlOrderWithPrice(OrderAccount account, QString clOrdId, Value order,
                                                         QString ordId, std::optional<double> stopLoss, QString symbol,
                                                         std::optional<double> takeProfit, double newPrice) override;
  QCoro::Task<Value> amendSpotAlgoTpSlOrder(OrderAccount account, QString algoId, QString clientAlgoId, Value order,
                                            std::optional<double> stopLoss, QString symbol,
                                            std::optional<double> takeProfit) override;

  // The keys of the service's sockets in WebSocketService.
  static inline const QString kSpotMarketWsKey = QStringLiteral("OKX_market");
  static inline const QString kSpotKlineWsKey = QStringLiteral("OKX_kline");
  static inline const QString kFuturesMarketWsKey = QStringLiteral("OKX_futures_usdt");
  static inline const QString kFuturesKlineWsKey = QStringLiteral("OKX_futures_kline_usdt");

  static constexpr int kTickerBatchSize = 20;
  static constexpr qint64 kTickerPauseMs = 100;
  static constexpr int kDefaultCandleLimit = 200;

 private:
  QCoro::Task<QStringList> resolveTickerInstIds(bool futures);
  // True when a request failed without an answer (see the fetches). Static:
  // it runs after an await, when the service may be gone.
  static QCoro::Task<bool> appendAlgoOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, QString label,
                                     QString path, ValueList& rows, CallContext context);
  // The connect callback of a ticker socket; it outlives no service.
  static QCoro::Task<void> subscribeTickers(OkxService* self, LifetimeGuard guard, bool futures);
  static QCoro::Task<void> sendDepthFrame(QString op, QString symbol, QString mode, QString marketType);

  Lifetime lifetime_;

  // --- The account: private sockets and their login
  // (okx_service_user_sockets.cpp), key checks and balances
  // (okx_service_account.cpp). Credentials come as key, passphrase,
  // secret; the service keeps none of them.
 public:

  // The add-account login: the key's user socket of the settings' market
  // mode under verificationWsKey, logged in and subscribed, then closed
  // whatever the answer. False for a blank credential or any failure.
  QCoro::Task<bool> loginHandle(AccountLoginRequest account) override;
  // OKX has no listen key: the time in ms as text lets the session go on.
  QCoro::Task<std::optional<QString>> createUserListenKey(SecretText apiKey, bool isFutures) override;
  // resolveUserWsUrl(), both arguments ignored.
  QString buildUserWsUrl(bool isFutures, const QString& listenKey) override;
  // account key + "_okx_futures_user" / "_okx_spot_user".
  QString buildUserWsKey(const QString& accountKey, bool isFutures) override;
  // account key + "_okx_futures_business" / "_okx_spot_business".
  QString buildUserBusinessWsKey(const QString& accountKey, bool isFutures) override;
  // Logs in (label "user") and subscribes "account", "balance_and_position"
  // and, for futures, "positions" and "orders" of SWAP, for spot "orders" of
  // ANY, in one frame. Throws when the login fails; then nothing is sent.
  QCoro::Task<void> initUserWs(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, bool isFutures,
                               QString wsKey) override;
  // Logs in (label "business") and subscribes "orders-algo" of ANY.
  QCoro::Task<void> initUserBusinessWs(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                       bool isFutures, QString wsKey) override;
  // Subscribes "account" and "balance_and_position" again on the logged-in
  // socket.
  QCoro::Task<void> requestUserBalance(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                       bool isFutures, QString wsKey) override;

  // GET /api/v5/account/balance: {"status": 0, "message": "", "data"} for
  // code "0", else status 1 with OKX's message or the translated
  // "verify_failed"; "missing_api_passphrase" and nothing sent for a blank
  // passphrase.
  QCoro::Task<Value> verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase) override;
  // The key's rights from the "perm" field of GET /api/v5/account/config:
  // no order and no withdrawal is tried. Status 0 with the flags when the
  // answer names them (trading stands for spot and futures alike), and a
  // "warning" when the key may withdraw; status 1 with OKX's message or
  // "verify_failed" otherwise, all flags false.
  QCoro::Task<Value> verifyApiPermissions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret) override;
  // The "details" of GET /api/v5/account/balance as {"asset", "amount"}
  // rows; empty on any failure.
  QCoro::Task<ValueList> fetchUserBalanceList(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                              bool isFutures) override;
  // The rows of an "account" or "balance_and_position" push; none for any
  // other frame.
  std::optional<ValueList> parseUserBalanceList(const WebSocketFrame& frame) override;
  bool answersSpotMaxAvailSize() const override { return true; }
  // GET /api/v5/account/max-avail-size (instId, tdMode cash): "availBuy" or
  // "availSell"; none on any failure.
  QCoro::Task<std::optional<double>> fetchSpotMaxAvailSize(SecretText apiKey, SecretText apiPassphrase,
                                                           SecretText apiSecret, QString instId, bool buy) override;

  // --- Spot orders over REST (okx_spot_orders.cpp; the rows:
  // okx_spot_rows.h), failing as the swap fetches do.

  // orders-pending, then the algo orders of each type, a row whose key is
  // listed already left out; open states only.
  QCoro::Task<ValueList> fetchSpotOpenOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                             CallContext context = {}) override;
  // orders-history and the finished algo orders (triggered ones included).
  QCoro::Task<ValueList> fetchSpotOrderHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  // fills-history: the latest 100 fills.
  QCoro::Task<ValueList> fetchSpotTradeHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;

  // --- Pushed private-channel messages (okx_user_events.cpp): orders,
  // algo orders, fills and positions into the order service's lists.
  void handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) override;

  // The login of this service's sockets (one at a time per key).
  okx::OkxWsLogin& wsLogin();
  // The exchange table's "spot_user_ws", else its "futures_user_ws", else
  // OKX's own private address.
  static QString resolveUserWsUrl();
  // The add-account login's socket key: the trimmed platform + "::OKX"
  // ("OKX" alone for a blank one) + the user-socket suffix of the mode.
  static QString verificationWsKey(const QString& platform, bool isFutures);

  static inline const QString kPrivateWsUrl = QStringLiteral("wss://ws.okx.com:8443/ws/v5/private");

  // --- Registration (okx_service_registration.cpp): the service and the
  // swap order adapter; the spot adapter is registered elsewhere.
  static TradePlatformRegistration platformRegistration();

 private:
  std::unique_ptr<okx::OkxWsLogin> wsLogin_;
};

}  // namespace kw
