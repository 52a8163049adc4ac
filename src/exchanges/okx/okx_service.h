#pragma once

#include "exchanges/okx/okx_ws_login.h"
#include "foundation/observable.h"
#include "services/platform/account_user_ws_session_exchange_members.h"
#include "services/platform/unavailable_trade_platform_service.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace kw {

// The OKX exchange adapter. Public market data is built: candles, books and
// tickers over REST, the two ticker sockets ("/ws/v5/public") and the two
// candle sockets ("/ws/v5/business") with their channel frames. So are the
// account's private sockets with their login, the key checks and the
// balances. The order members still answer "not available" through the
// base.
class OkxService : public UnavailableTradePlatformService, public OkxUserBusinessSocket {
 public:
  OkxService() : UnavailableTradePlatformService(QStringLiteral("OKX"), QStringLiteral("_okx")) {}
  static OkxService& to() { return find<OkxService>(); }

  // --- Public market data (okx_service_market_data.cpp). Nothing here is
  // signed; a failure prints its line and gives the empty result, only a
  // missing exchange-table key raises.

  // GET /api/v5/market/history-candles: one request of `limit` candles
  // (200 when not above 0), "after" the end time and "before" the start
  // time when above 0; oldest first, short rows and rows without a time
  // dropped. An interval OKX has no bar for asks nothing.
  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString symbol, QString interval, int limit, QString mode,
                                                   QString marketType, std::optional<qint64> startTime,
                                                   std::optional<qint64> endTime) override;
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
  QCoro::Task<void> connectMarketWs() override;
  QCoro::Task<void> connectFuturesWs() override;
  QCoro::Task<void> connectKlineWs(OnConnected onConnected) override;
  QCoro::Task<void> connectFuturesKlineWs(OnConnected onConnected) override;
  std::shared_ptr<WebSocketFrameStream> marketStream() override;
  std::shared_ptr<WebSocketFrameStream> futuresStream() override;
  std::shared_ptr<WebSocketFrameStream> kLineStream() override;
  std::shared_ptr<WebSocketFrameStream> futuresKlineStream() override;
  // Nothing is sent while the socket does not exist.
  QCoro::Task<void> sendKline(Value payload) override;
  QCoro::Task<void> sendFuturesKline(Value payload) override;
  QCoro::Task<void> closeSpotWs() override;
  QCoro::Task<void> closeFuturesWs() override;
  QCoro::Task<void> closeKlineWs() override;
  QCoro::Task<void> closeFuturesKlineWs() override;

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
  // The connect callback of a ticker socket; it outlives no service.
  static QCoro::Task<void> subscribeTickers(OkxService* self, LifetimeGuard guard, bool futures);
  static QCoro::Task<void> sendDepthFrame(QString op, QString symbol, QString mode, QString marketType);

  Lifetime lifetime_;

  // --- The account: private sockets and their login
  // (okx_service_user_sockets.cpp), key checks and balances
  // (okx_service_account.cpp). Credentials come as key, passphrase,
  // secret; the service keeps none of them.
 public:
  bool checksApiKeys() const override { return true; }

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

  // The login of this service's sockets (one at a time per key).
  okx::OkxWsLogin& wsLogin();
  // The exchange table's "spot_user_ws", else its "futures_user_ws", else
  // OKX's own private address.
  static QString resolveUserWsUrl();
  // The add-account login's socket key: the trimmed platform + "::OKX"
  // ("OKX" alone for a blank one) + the user-socket suffix of the mode.
  static QString verificationWsKey(const QString& platform, bool isFutures);

  static inline const QString kPrivateWsUrl = QStringLiteral("wss://ws.okx.com:8443/ws/v5/private");

 private:
  std::unique_ptr<okx::OkxWsLogin> wsLogin_;
};

}  // namespace kw
