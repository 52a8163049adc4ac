#pragma once

#include "common/models/depth_book_model.h"
#include "foundation/value.h"
#include "jov_view_chart/core/k_line_entity.h"
#include "services/platform/socket_role.h"
#include "services/transport/call_context.h"
#include "services/transport/web_socket_frame.h"
#include "services/transport/web_socket_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kw {

// The account an add-account login hands its exchange: the remark, the
// exchange and the credentials, each credential a secret text.
struct AccountLoginRequest {
  QString platform{};
  QString name{};
  SecretText apiKey{};
  SecretText apiSecret{};
  SecretText apiPassphrase{};  // empty where the exchange has none
};

// One REST page of candles as the exchange answered it. An empty page that
// did not fail is the exchange's own word that it has no candles there.
struct KlinePage {
  std::vector<KLineEntity> klines;  // oldest first
  // No readable answer: no connection, an HTTP error, a refusal, or a body
  // of another shape. The candles are then empty.
  bool failed = false;

  bool operator==(const KlinePage&) const = default;
};

// The contract through which everything that is not exchange-specific talks
// to an exchange: each exchange's service fulfils it, and start-up registers
// it with the router. All members run on the UI event loop.
//
// Argument conventions:
// - credentials come as api key, api passphrase, api secret, in that order
//   (the passphrase empty where the exchange has none); only verifyApiKey
//   takes key, secret and then the passphrase. They are secret texts that
//   print as "***"; the code that signs asks for the plain text.
// - symbol: the normalised pair ("BTCUSDT"); each service converts it.
// - market type: "Spot" or "Futures".
// - mode (contract type): for futures "USDT", "USDC", or a text containing
//   "COIN" for coin-margined contracts; may be empty for spot.
// - account key: AccountKeyUtils' key of the account.
// - frames: socket messages exactly as the WebSocket service delivers them
//   (text, or bytes such as HTX's gzip); readers decode them with
//   decodeFrameJson.
class TradePlatformService {
 public:
  using OnConnected = std::function<QCoro::Task<void>()>;

  virtual ~TradePlatformService() = default;

  // --- Market data over REST; these never fail to their caller.

  // At most `limit` candles of the interval, oldest first, bounded by the
  // times when given; an empty list on any failure.
  virtual QCoro::Task<std::vector<KLineEntity>> fetchKline(QString symbol, QString interval, int limit, QString mode,
                                                           QString marketType,
                                                           std::optional<qint64> startTime = std::nullopt,
                                                           std::optional<qint64> endTime = std::nullopt) = 0;
  // The same page, telling a failed request from an empty answer. By
  // default fetchKline's list, taken as the exchange's answer.
  virtual QCoro::Task<KlinePage> fetchKlinePage(QString symbol, QString interval, int limit, QString mode,
                                                QString marketType, std::optional<qint64> startTime = std::nullopt,
                                                std::optional<qint64> endTime = std::nullopt);
  // A REST snapshot, normalised and sorted; none on any failure.
  virtual QCoro::Task<std::optional<DepthBookModel>> getDepth(QString mode, QString symbol, QString marketType) = 0;
  // The 24-hour ticker rows of the active market mode (for futures, every
  // contract family of the exchange); an empty list on failure.
  virtual QCoro::Task<ValueList> getMarketPrice() = 0;

  // --- Public market sockets; these may fail.

  // Each exchange implements its public sockets by role. onConnected runs
  // after every (re)connection of a candle socket, so the caller subscribes
  // again there; a market socket subscribes its tickers itself.
  virtual QCoro::Task<void> connectSocket(SocketRole role, OnConnected onConnected) = 0;
  // The frames of the role; null while it is not open. A service that
  // spreads one role over several sockets delivers them on one stream. The
  // candle sockets also carry trades and the depth updates that
  // depthSubscribe asked for.
  virtual std::shared_ptr<WebSocketFrameStream> socketStream(SocketRole role) = 0;
  // The service may rewrite the payload into its exchange's wire form.
  virtual QCoro::Task<void> sendOnSocket(SocketRole role, Value payload) = 0;
  virtual QCoro::Task<void> closeSocket(SocketRole role) = 0;

  // The same sockets under their callers' names.
  QCoro::Task<void> connectMarketWs() { return connectSocket(SocketRole::market, {}); }
  QCoro::Task<void> connectFuturesWs() { return connectSocket(SocketRole::futuresMarket, {}); }
  QCoro::Task<void> connectKlineWs(OnConnected onConnected) {
    return connectSocket(SocketRole::candles, std::move(onConnected));
  }
  QCoro::Task<void> connectFuturesKlineWs(OnConnected onConnected) {
    return connectSocket(SocketRole::futuresCandles, std::move(onConnected));
  }
  std::shared_ptr<WebSocketFrameStream> marketStream() { return socketStream(SocketRole::market); }
  std::shared_ptr<WebSocketFrameStream> futuresStream() { return socketStream(SocketRole::futuresMarket); }
  std::shared_ptr<WebSocketFrameStream> kLineStream() { return socketStream(SocketRole::candles); }
  std::shared_ptr<WebSocketFrameStream> futuresKlineStream() { return socketStream(SocketRole::futuresCandles); }
  QCoro::Task<void> sendKline(Value payload) { return sendOnSocket(SocketRole::candles, std::move(payload)); }
  QCoro::Task<void> sendFuturesKline(Value payload) {
    return sendOnSocket(SocketRole::futuresCandles, std::move(payload));
  }
  QCoro::Task<void> closeSpotWs() { return closeSocket(SocketRole::market); }
  QCoro::Task<void> closeFuturesWs() { return closeSocket(SocketRole::futuresMarket); }
  QCoro::Task<void> closeKlineWs() { return closeSocket(SocketRole::candles); }
  QCoro::Task<void> closeFuturesKlineWs() { return closeSocket(SocketRole::futuresCandles); }

  // --- Subscription payloads: {"method", "params", "id"}, {"op", "args"} or
  // {"sub", "id"}. Null when the exchange cannot build one (the hub's probe
  // then counts the exchange as unable to stream that).
  virtual Value buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) = 0;
  virtual Value buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) = 0;
  virtual Value buildAggTradeSubscribe(const QString& requestId, const QString& symbol) = 0;
  virtual Value buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) = 0;
  // Sent on the candle socket of the market type; updates arrive on its stream.
  virtual QCoro::Task<void> depthSubscribe(QString mode, QString symbol, QString marketType) = 0;
  virtual QCoro::Task<void> depthUnsubscribe(QString mode, QString symbol, QString marketType) = 0;

  // --- Accounts and labels.

  // True lets the caller store the account; false on any failure.
  virtual QCoro::Task<bool> loginHandle(AccountLoginRequest account) = 0;
  // Ends what a loginHandle whose account was not stored left open (its
  // caller went away meanwhile); nothing where the login opens nothing.
  virtual QCoro::Task<void> abandonLogin() { co_return; }
  // {"status": 0} when the key works, else {"status": 1, "message": a
  // translated text}; never fails.
  virtual QCoro::Task<Value> verifyApiKey(SecretText apiKey, SecretText apiSecret,
                                          SecretText apiPassphrase = SecretText()) = 0;
  // {"status", "message", "enableSpotAndMarginTrading", "enableFutures",
  // "enableWithdrawals"}: status 1 with a message for a rejection; other
  // failures may reach the caller. Each service reads the credentials its
  // exchange needs.
  virtual QCoro::Task<Value> verifyApiPermissions(SecretText apiKey, SecretText apiPassphrase,
                                                  SecretText apiSecret) = 0;
  // What a spot order on the instrument ("BTC-USDT") can use at most: for a
  // buy the quote amount to spend, for a sell the base amount to sell. Only
  // exchanges that have such a query answer it (answersSpotMaxAvailSize);
  // the others, and every failure, answer none.
  virtual bool answersSpotMaxAvailSize() const { return false; }
  virtual QCoro::Task<std::optional<double>> fetchSpotMaxAvailSize(SecretText /*apiKey*/, SecretText /*apiPassphrase*/,
                                                                   SecretText /*apiSecret*/, QString /*instId*/,
                                                                   bool /*buy*/) {
    co_return std::nullopt;
  }
  // The futures leverage of a symbol, set on the exchange before an order
  // window stores it. Only exchanges whose leverage is set by a request
  // answer it (answersFuturesLeverage); the others answer
  // {"success": false}. Result {"success": true, ...} or {"success": false,
  // "message"}.
  virtual bool answersFuturesLeverage() const { return false; }
  virtual QCoro::Task<Value> setFuturesLeverage(SecretText /*apiKey*/, SecretText /*apiSecret*/, QString /*symbol*/,
                                                int /*leverage*/) {
    co_return Value::object({{QStringLiteral("success"), Value(false)}});
  }
  // The short translated contract label of a futures symbol shown with a
  // chart request (perpetual, delivery, current or next quarter).
  virtual QString getContractTagText(const QString& symbol) = 0;
  // The contract tag of window titles and lists: "perpetual" or "delivery_label", translated.
  virtual QString buildContractTag(const QString& symbol) = 0;

  // --- The account's private stream.

  // The token buildUserWsUrl needs; exchanges without listen keys answer
  // any non-empty text. None or empty: the stream cannot open now.
  virtual QCoro::Task<std::optional<QString>> createUserListenKey(SecretText apiKey, bool isFutures) = 0;
  virtual QCoro::Task<void> keepAliveUserListenKey(SecretText, bool, QString) { co_return; }
  // Empty: no private stream.
  virtual QString buildUserWsUrl(bool isFutures, const QString& listenKey) = 0;
  virtual QString buildUserWsKey(const QString& accountKey, bool isFutures) = 0;
  // Logs in and subscribes on the connected private socket `wsKey`; nothing
  // where the address alone selects the stream.
  virtual QCoro::Task<void> initUserWs(SecretText, SecretText, SecretText, bool, QString) { co_return; }
  virtual QCoro::Task<void> requestUserBalance(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               bool isFutures, QString wsKey) = 0;
  // {"asset", "amount"} rows; an empty list on any failure.
  virtual QCoro::Task<ValueList> fetchUserBalanceList(SecretText apiKey, SecretText apiPassphrase,
                                                      SecretText apiSecret, bool isFutures) = 0;
  // The balance rows a private frame carries; none when it is no balance event.
  virtual std::optional<ValueList> parseUserBalanceList(const WebSocketFrame& frame) = 0;
  // Writes the frame's order, trade and position changes into the order
  // service; ignores frames it does not know.
  virtual void handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) = 0;

  // --- Orders and positions as neutral rows; these may fail. The context
  // reaches the HTTP requests made, so a caller's probe hears their failing
  // statuses.
  virtual QCoro::Task<ValueList> fetchSpotOpenOrders(SecretText apiKey, SecretText apiPassphrase,
      SecretText apiSecret, CallContext context = {}) = 0;
  virtual QCoro::Task<ValueList> fetchSpotOrderHistory(SecretText apiKey, SecretText apiPassphrase,
      SecretText apiSecret, CallContext context = {}) = 0;
  virtual QCoro::Task<ValueList> fetchSpotTradeHistory(SecretText apiKey, SecretText apiPassphrase,
      SecretText apiSecret, CallContext context = {}) = 0;
  virtual QCoro::Task<ValueList> fetchFuturesOpenOrders(SecretText apiKey, SecretText apiPassphrase,
      SecretText apiSecret, CallContext context = {}) = 0;
  virtual QCoro::Task<ValueList> fetchFuturesOrderHistory(SecretText apiKey, SecretText apiPassphrase,
      SecretText apiSecret, CallContext context = {}) = 0;
  virtual QCoro::Task<ValueList> fetchFuturesPositions(SecretText apiKey, SecretText apiPassphrase,
      SecretText apiSecret, CallContext context = {}) = 0;
  virtual QCoro::Task<ValueList> fetchFuturesPositionHistory(SecretText apiKey, SecretText apiPassphrase,
      SecretText apiSecret, CallContext context = {}) = 0;
};

}  // namespace kw
