#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "services/platform/trade_platform_router.h"
#include "services/platform/exchange_service.h"
#include "services/transport/http_service_response.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

#include <map>
#include <memory>
#include <optional>

namespace kw {

struct WebSocketConnectOptions;

// The Bitget exchange adapter: public market data over REST, the sharded
// ticker sockets and the candle sockets, the signed REST frame, and the
// account: key checks, balances and the private socket. The members not
// built yet answer "not available" through the base.
class BitGetService : public ExchangeService {
 public:
  BitGetService();
  static BitGetService& to() { return find<BitGetService>(); }
  // The registry's instance as the exchange "Bitget", with the futures
  // adapter where a socket service is registered
  // (bitget_service_registration.cpp). Start-up installs it.
  static TradePlatformRegistration platformRegistration();

  // Starts closing every ticker shard, spot then futures, and returns.
  void onClose() override;

  static inline const QString kPlatformName = QStringLiteral("Bitget");
  // The keys of the service's sockets in WebSocketService; ticker shard n
  // (n >= 1) is the base key + "_" + n.
  static inline const QString kMarketWsKey = QStringLiteral("Bitget_market");
  static inline const QString kKlineWsKey = QStringLiteral("Bitget_kline");
  static inline const QString kFuturesWsKey = QStringLiteral("Bitget_futures_usdt");
  static inline const QString kFuturesKlineWsKey = QStringLiteral("Bitget_futures_kline_usdt");
  // Instruments per ticker socket.
  static constexpr int kTickerShardSize = 300;
  // Every socket pings with the text "ping" and expects "pong".
  static constexpr qint64 kPingIntervalMs = 30'000;
  static constexpr qint64 kPongTimeoutMs = kPingIntervalMs + 10'000;

  // --- Signed REST (bitget_service_signed_requests.cpp) on the exchange
  // table's "spot_http" (a missing entry raises), with the timestamp of
  // BitgetTimeSync and one resigned retry after a timestamp refusal. The
  // query and body are signed as the bytes that are sent. HTTP error
  // statuses raise HttpFailure with the answer; status 0 is the network's.
  // The context goes to HttpService as it is (an order write's: sent once,
  // within the order answer limit).
  QCoro::Task<HttpServiceResponse<Value>> signedGet(SecretText apiKey, SecretText apiPassphrase,
                                                    SecretText apiSecret, QString path, ValueMap query = {},
                                                    CallContext context = {});
  QCoro::Task<HttpServiceResponse<Value>> signedPost(SecretText apiKey, SecretText apiPassphrase,
                                                     SecretText apiSecret, Value body, QString path,
                                                     CallContext context = {});

  // --- Public market data over REST (bitget_service_market_data.cpp).
  // Nothing here fails outward: a failure prints one line and gives the
  // empty result; only a missing exchange-table key raises.

  // One public GET on the exchange table's "spot_http" base: the answer map
  // when it counts (status 200, a map, accepted by Bitget), else none once
  // failureLine and the reason are printed. Only a missing table key raises.
  static QCoro::Task<std::optional<Value>> publicAnswer(QString path, ValueMap query, QString failureLine);
  // marketType "Spot" asks the spot candles, anything else the futures
  // candles of the product type of mode and symbol. An interval Bitget has
  // no code for asks nothing.
  QCoro::Task<KlinePage> fetchKlinePage(QString symbol, QString interval, int limit, QString mode, QString marketType,
                                        std::optional<qint64> startTime, std::optional<qint64> endTime) override;
  // 100 levels; the book carries the symbol as the caller gave it.
  QCoro::Task<std::optional<DepthBookModel>> getDepth(QString mode, QString symbol, QString marketType) override;
  // Ticker rows of the settings' market mode: spot, or the three futures
  // product types one after the other, joined in that order.
  QCoro::Task<ValueList> getMarketPrice() override;
  QCoro::Task<ValueList> fetchSpotTickers();
  QCoro::Task<ValueList> fetchFuturesTickers(QString productType);

  // "USDT-FUTURES", "USDC-FUTURES", "COIN-FUTURES", in that order.
  static QStringList futuresProductTypes();
  // The product type of a ticker mode ("USDT", "USDC", "COIN"; any other
  // text upper-cased), or by the symbol's quote when mode is blank.
  static QString resolveProductType(const QString& mode, const QString& symbol);
  // The catalog's Bitget spot symbols, else the market list's.
  static QStringList resolveSpotSymbols();
  // The market list's ticker row: {"symbol", "mode", "priceChangePercent",
  // "highPrice", "lowPrice", "volume", "quoteVolume", "lastPrice"}; none for
  // a row without a symbol.
  static std::optional<Value> normalizeTicker(const Value& row, bool isFutures, const QString& productType);
  static QString resolveTickerMode(const QString& symbol, const QString& productType);
  // The 24-hour change in percent: the first non-zero change field, a
  // fraction when at most 1 in size; else from the open and last prices.
  static double resolveTickerPercent(const Value& row);
  // Bitget's "granularity" of an interval; none for one it has no code for.
  static std::optional<QString> spotGranularity(const QString& interval);
  static std::optional<QString> futuresGranularity(const QString& interval);
  // A candle of a row [time, open, high, low, close, volume, ...]; none for
  // a shorter row or a time that is not above 0.
  static std::optional<KLineEntity> mapKlineRow(const Value& row);

  // --- Public sockets (bitget_service_market_streams.cpp).

  // Ticker shards of up to 300 instruments each, the old set closed
  // first; every shard subscribes its own slice after each (re)connection
  // and its frames go to one broadcast per market. No instruments: nothing
  // changes. A missing table entry raises before anything is closed.
  QCoro::Task<void> connectSocket(SocketRole role, OnConnected onConnected) override;
  // The broadcasts live as long as the service: listeners survive
  // reconnects and shard rebuilds.
  std::shared_ptr<WebSocketFrameStream> socketStream(SocketRole role) override;
  // The neutral frame rewritten to Bitget's {"op", "args"}; nothing is sent
  // while the socket does not exist.
  QCoro::Task<void> sendOnSocket(SocketRole role, Value payload) override;
  QCoro::Task<void> closeSocket(SocketRole role) override;
  // The WebSocketService key of the role's socket (of its first shard).
  static const QString& socketKey(SocketRole role);

  // Neutral frames {"method", "params": [{"instType", "channel", "instId"}],
  // "id"}, merged by the hub. A candle interval without a Bitget channel
  // gives none, which the hub reads as "cannot stream".
  Value buildKlineSubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildKlineUnsubscribe(const QString& interval, const QString& requestId, const QString& symbol) override;
  Value buildAggTradeSubscribe(const QString& requestId, const QString& symbol) override;
  Value buildAggTradeUnsubscribe(const QString& requestId, const QString& symbol) override;
  // A "books" frame at once, on the futures candle socket for "Futures",
  // else on the spot one.
  QCoro::Task<void> depthSubscribe(QString mode, QString symbol, QString marketType) override;
  QCoro::Task<void> depthUnsubscribe(QString mode, QString symbol, QString marketType) override;

  // The candle channel of an interval ("15m" is "candle15m"); none for one
  // Bitget has none for.
  static std::optional<QString> wsCandleChannel(const QString& interval);
  // "SPOT", or in futures mode the product type of the symbol's quote.
  static QString resolveWsInstType(const QString& symbol);
  // {"method", "params"} as {"op": "subscribe" | "unsubscribe", "args"};
  // a frame without a method or params passes unchanged.
  static Value normalizeWsPayload(const Value& frame);

  // --- The account (bitget_service_account.cpp, bitget_service_user_sockets.cpp):
  // key checks, balances and the private socket.
  // Balances as the credential test, then the private socket logged in and
  // subscribed; the check's socket is closed once it answered.
  QCoro::Task<bool> loginHandle(AccountLoginRequest account) override;
  QCoro::Task<Value> verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText apiPassphrase) override;
  // The rights the key's account information names; only where it names
  // none, the size-0 order probes for trading, and then a withdrawal right
  // that cannot be ruled out is reported with a warning. No withdrawal
  // request is ever sent.
  QCoro::Task<Value> verifyApiPermissions(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret) override;
  QCoro::Task<ValueList> fetchUserBalanceList(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                              bool isFutures) override;
  QCoro::Task<ValueList> fetchSpotBalanceList(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret);
  std::optional<ValueList> parseUserBalanceList(const WebSocketFrame& frame) override;
  // Bitget has no listen key: the local time in ms as text.
  QCoro::Task<std::optional<QString>> createUserListenKey(SecretText apiKey, bool isFutures) override;
  QString buildUserWsUrl(bool isFutures, const QString& listenKey) override;
  QString buildUserWsKey(const QString& accountKey, bool isFutures) override;
  // The login awaited (a refusal throws and nothing is subscribed), then the
  // account and the order channels.
  QCoro::Task<void> initUserWs(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret, bool isFutures,
                               QString wsKey) override;
  QCoro::Task<void> requestUserBalance(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                       bool isFutures, QString wsKey) override;
  // Spot pushes (instType "SPOT") go to handleSpotUserEvent, the others to
  // handleFuturesUserEvent; replies to the socket's own ops are dropped.
  void handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) override;
  void handleSpotUserEvent(const QString& accountKey, const Value& message);
  void handleFuturesUserEvent(const QString& accountKey, const Value& message);
  // "spot_user_ws" of the exchange table when it holds one (its override
  // KWELT_ENDPOINT_BITGET_SPOT_USER_WS included), else kPrivateWsUrl with
  // the table's host override.
  static QString resolveUserWsUrl();
  static inline const QString kPrivateWsUrl = QStringLiteral("wss://ws.bitget.com/v2/ws/private");
  // The ping settings of every Bitget socket.
  static WebSocketConnectOptions socketOptions(bool forwardPongs);

  // --- Spot cancels (bitget_service_spot_cancels.cpp): an order row
  // cancelled through cancel-order, or cancel-plan-order for a plan row,
  // by the order road. An answer that is lost, held or unreadable, or
  // "does not exist" (43001), is settled by the order's own state (a plan
  // order's in its plan history): cancelled is a success marked
  // "cancelSettled". {"success", "message"} over a copy of Bitget's
  // answer; never throws.
  QCoro::Task<Value> cancelSpotOrderByMap(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                          Value row);

  // --- Spot lists over REST (bitget_service_spot_lists.cpp): the first
  // page (limit 100) of each. A list whose request or answer fails raises,
  // so that a refresh keeps the rows it holds; open orders fail as a whole
  // when either of their two lists does.
  QCoro::Task<ValueList> fetchSpotOpenOrders(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                             CallContext context = {}) override;
  QCoro::Task<ValueList> fetchSpotOrderHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  QCoro::Task<ValueList> fetchSpotTradeHistory(SecretText apiKey, SecretText apiPassphrase, SecretText apiSecret,
                                               CallContext context = {}) override;
  // --- Futures lists over REST (bitget_service_futures_lists.cpp): the
  // order, plan-order, position and history rows of every product type in
  // the neutral row form of bitget_futures_rows.h. A request that fails (no
  // answer, an HTTP error, an exchange error) prints its line and the fetch
  // then fails as a whole, so the order service keeps the rows it shows.
  QCoro::Task<ValueList> fetchFuturesOpenOrders(SecretText apiKey, SecretText apiPassphrase,
                                                SecretText apiSecret, CallContext context = {}) override;
  QCoro::Task<ValueList> fetchFuturesOrderHistory(SecretText apiKey, SecretText apiPassphrase,
                                                  SecretText apiSecret, CallContext context = {}) override;
  QCoro::Task<ValueList> fetchFuturesPositions(SecretText apiKey, SecretText apiPassphrase,
                                               SecretText apiSecret, CallContext context = {}) override;
  QCoro::Task<ValueList> fetchFuturesPositionHistory(SecretText apiKey, SecretText apiPassphrase,
                                                     SecretText apiSecret, CallContext context = {}) override;
  // The translated "perpetual", or "delivery_label" for a dated contract.
  QString getContractTagText(const QString& symbol) override { return buildContractTag(symbol); }
  QString buildContractTag(const QString& symbol) override;
  // The records of a list answer's "data": its map elements, or those of
  // the first present of "entrustedList", "orderList", "list", "data".
  static ValueList extractListFromResponse(const Value& answer);
  // One closed position's row; leverageOf answers the account's leverage
  // for a row that carries none.
  using LeverageLookUp = std::function<QCoro::Task<double>(QString symbol, QString marginCoin, QString positionSide,
                                                           QString marginMode)>;
  static QCoro::Task<Value> mapFuturesPositionHistory(Value record, QString productType, LeverageLookUp leverageOf);
  static double pickAccountLeverage(const Value& config, const QString& positionSide, const QString& marginMode);

  // The keys of the ticker shards now open, the base key first.
  const QStringList& spotTickerShardKeys() const { return spotTickerShardKeys_; }
  const QStringList& futuresTickerShardKeys() const { return futuresTickerShardKeys_; }

 private:
  // One market's ticker sockets: the open shard keys, the subscription
  // feeding each into the broadcast, and the broadcast.
  struct TickerShards {
    QString baseKey;
    QStringList* keys;
    std::map<QString, std::unique_ptr<Lifetime>>* subscriptions;
    std::shared_ptr<WebSocketFrameStream> broadcast;
    const char* failureLine;
  };
  TickerShards spotShards();
  TickerShards futuresShards();
  QCoro::Task<void> connectSpotTickers();
  QCoro::Task<void> connectFuturesTickers();
  QCoro::Task<void> openTickerShards(TickerShards shards, QString url, ValueList arguments);
  static QCoro::Task<void> closeTickerShards(TickerShards shards);
  static QCoro::Task<void> connectShard(QString key, QString url, ValueList arguments, QString failureLine);
  // {"instType", "channel": "ticker", "instId"} of the catalog's futures
  // rows, else of the three product types' REST tickers.
  QCoro::Task<ValueList> resolveFuturesTickerArgs();
  QCoro::Task<ValueList> buildFuturesTickerArgsFromRemote();
  QCoro::Task<void> sendBooksFrame(QString op, QString mode, QString symbol, QString marketType);

  QStringList spotTickerShardKeys_;
  std::map<QString, std::unique_ptr<Lifetime>> spotShardSubscriptions_;
  std::shared_ptr<WebSocketFrameStream> spotTickerBroadcast_;
  QStringList futuresTickerShardKeys_;
  std::map<QString, std::unique_ptr<Lifetime>> futuresShardSubscriptions_;
  std::shared_ptr<WebSocketFrameStream> futuresTickerBroadcast_;
};

}  // namespace kw
