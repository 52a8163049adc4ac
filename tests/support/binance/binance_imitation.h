#pragma once

#include "foundation/scheduler.h"
#include "support/binance/binance_order_desk.h"
#include "support/loopback_http_server.h"
#include "support/loopback_websocket_server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Binance on 127.0.0.1: a REST server and a WebSocket server (the loopback
// peers) answering in Binance's documented public formats, with its own
// clock and API-key table. It holds no behaviour of the terminal.
//
//   BinanceImitation binance;                        // or Scheme::Tls
//   ScopedEnv env(binance.endpointEnvironment());    // KWELT_ENDPOINT_BINANCE_*
//   binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "1m", {{...}});
//   binance.addKey("test-key", "test-secret");       // signed requests verify
//   binance.setSkew(BinanceMarket::Spot, 2'000);      // spot clock 2 s ahead
//   ... the terminal talks to Binance ...
//   EXPECT_TRUE(binance.signedCalls().back().verified);
//   binance.pushKline(BinanceMarket::Spot, "BTCUSDT", "1m", candle);  // to subscribers
//   binance.failNext("/api/v3/klines", BinanceImitation::tooManyRequests());
//
// REST, by path prefix "/api/v3/" (spot), "/fapi/v1/" (USDT-margined) and
// "/dapi/v1/" (coin-margined): "time", "klines", "depth", "ticker/24hr",
// "exchangeInfo" (every symbol given rules through orders().setRules, with
// its filters and status) and the signed POST "/fapi/v1/leverage". Other paths are scripted: signed ones
// with answerSigned() (checked first, as the exchange does), plain ones on
// http() directly (those scripts come before everything here, faults too).
// A signed request needs "X-MBX-APIKEY" of a known key (else -2014 / -2015,
// HTTP 401), "timestamp" and "signature" (else -1102), the HMAC-SHA256 hex
// of Binance's totalParams (the raw query, then the raw form body, as
// received and with nothing between them) less its "signature" parameter
// (the body's, else the query's), under the key's secret (else -1022; so a
// parameter appended after the signature fails too) and a timestamp below server time + 1 s and at most
// "recvWindow" (default 5000, at most 60000: else -1131) behind it (else
// -1021); the errors are HTTP 400 unless said.
//
// Sockets, by path: "/ws" (spot) and "/market/ws" (USDT-margined) take
// SUBSCRIBE, UNSUBSCRIBE and LIST_SUBSCRIPTIONS; "/ws/<stream>" and
// "/market/ws/<stream>" start subscribed to that stream, "/stream?streams=a/b"
// and "/market/stream?streams=..." too, and wrap every push as
// {"stream":...,"data":...}. Pushes happen only when the test calls push*()
// and reach only the connections of that market subscribed to the stream.
// The clock is kw::clock() (the manual one in tests) moved by setTime() and
// each market's skew; generate() pushes at a set rate on kw::scheduler().
//
// Orders (BinanceOrderDesk: one book per key and market): spot REST
// "/api/v3/order" (POST, DELETE, GET), "/api/v3/order/cancelReplace",
// "/api/v3/orderList/oto|otoco|oco", DELETE and GET "/api/v3/orderList"; futures
// "/fapi/v1/order" (POST, PUT, DELETE, GET) and "/fapi/v1/algoOrder" (POST,
// DELETE, GET), each checked as a signed request first; an answerSigned()
// script for one of these paths takes the desk's place. The WebSocket API
// on "/ws-api/v3" (spot) and "/ws-fapi/v1" (USDT-margined) takes
// {"id","method","params"} with "apiKey" and "signature" in params, the
// signature over the other params sorted by name ("key=value" joined with
// "&", numbers and booleans as their JSON text), and answers
// {"id","status","result"} or {"id","status","error":{"code","msg"}}.
// faultNextOrder() breaks the next order-changing actions on either road.
namespace kw::test {

enum class BinanceMarket { Spot, UsdtFutures, CoinFutures };

// One candle, written as Binance's 12-element array.
struct BinanceKline {
  qint64 openTime = 0;
  QString open, high, low, close, volume;
  qint64 closeTime = 0;
  QString quoteVolume = QStringLiteral("0");
  int trades = 0;
  QString takerBuyBase = QStringLiteral("0"), takerBuyQuote = QStringLiteral("0");
  // JSON written in place of the open time, for a malformed row ("\"x\"", "1.5").
  QByteArray rawOpenTime = {};
};

using BinanceLevels = QList<std::pair<QString, QString>>;  // price, quantity

struct BinanceDepth {
  qint64 lastUpdateId = 0;
  BinanceLevels bids, asks;  // sent in the order given, sorted or not
};

// One 24-hour ticker row; REST and the ticker-array streams write it in
// their own forms.
struct BinanceTicker {
  QString symbol, lastPrice, openPrice, highPrice, lowPrice, volume, quoteVolume;
  QString priceChange = QStringLiteral("0"), priceChangePercent = QStringLiteral("0");
};

struct BinanceTrade {
  qint64 id = 0;
  QString price, quantity;
  qint64 time = 0;
  bool buyerMaker = false;
};

// What the next order-changing action (placing, cancelling, modifying) meets.
// "Placed" faults apply the action first, so the book holds its outcome.
enum class BinanceOrderFault {
  placeThenDrop,       // socket: dropped after the action; REST: answer cut mid-body
  dropUnplaced,        // socket: dropped as the frame arrives, nothing done
  placeThenSilent,     // socket: no reply; REST: answer held until released
  silentUnplaced,      // socket: no reply and nothing done
  placeThenMalformed,  // the reply is not JSON
  placeThenHold,       // socket: reply kept until releaseHeldReplies()
  placeThenLost,       // socket: dropped after the action; REST: closed before any answer byte
  rateLimited,         // refused with 429 / -1003 (tooManyRequests()), nothing done
};

// A request that reached a signed endpoint. params are those of the signed
// text (the API key itself is not kept).
struct BinanceSignedCall {
  QByteArray method;
  QString path;
  QUrlQuery params;
  bool verified = false;
  int errorCode = 0;  // Binance's code when it failed, else 0
};

class BinanceImitation : public QObject {
  Q_OBJECT

 public:
  enum class Scheme { Plain, Tls };  // Tls serves TestCertificate::shared()

  explicit BinanceImitation(Scheme scheme = Scheme::Plain, QObject* parent = nullptr);
  ~BinanceImitation() override;

  LoopbackHttpServer& http() { return http_; }
  LoopbackWebSocketServer& sockets() { return sockets_; }

  // Plain: KWELT_ENDPOINT_BINANCE_<KEY> for every endpoint key, the host
  // replacement left as the caller has it (so addresses no key names stay
  // off the network). Tls:
  // KWELT_ENDPOINT_BINANCE_HOST for the REST bases (their keys come empty,
  // which ScopedEnv unsets), and the socket keys by name (their server
  // listens on its own port). "spot_user_ws" reaches the socket server's
  // "/ws-api/v3", which answers the order methods only. The coin-margined sockets
  // point at the USDT-margined ones: the terminal opens none.
  std::vector<std::pair<const char*, QByteArray>> endpointEnvironment() const;

  // Clock: kw::clock() + the offset setTime() leaves + the market's skew.
  qint64 serverTime(BinanceMarket market) const;
  void setTime(qint64 ms);
  void setSkew(BinanceMarket market, qint64 ms);

  // Market data; a symbol is known to a market once it has any of these.
  void setKlines(BinanceMarket market, const QString& symbol, const QString& interval,
                 QList<BinanceKline> rows);
  void setDepth(BinanceMarket market, const QString& symbol, BinanceDepth depth);
  void setTickers(BinanceMarket market, QList<BinanceTicker> rows);

  // Signed requests.
  void addKey(const QByteArray& apiKey, const QByteArray& secret);
  // Answers for a signed method and path once the request verifies; used in
  // order, the last repeats.
  void answerSigned(const QByteArray& method, const QString& path, QList<HttpAnswer> answers);
  const QList<BinanceSignedCall>& signedCalls() const { return signedCalls_; }
  // Leverage last set on a symbol by POST /fapi/v1/leverage; 0 if none
  // (GET /fapi/v1/symbolConfig answers 20 then, as the exchange's default).
  int leverage(const QString& symbol) const { return leverages_.value(symbol.toUpper()); }
  // The leverage of the symbol as if POST /fapi/v1/leverage had set it.
  void setSymbolLeverage(const QString& symbol, int leverage) { leverages_[symbol.toUpper()] = leverage; }

  // Orders.
  BinanceOrderDesk& orders() { return desk_; }
  // Every order the key holds on the market, placement order; open ones only when asked.
  QList<BinanceOrder> ordersOf(BinanceMarket market, const QByteArray& apiKey, bool openOnly = false) const {
    return desk_.orders(market, apiKey, openOnly);
  }
  void faultNextOrder(BinanceOrderFault fault, int times = 1);
  // The next `times` order queries (REST "order.status" and
  // "algoOrder.status") answer -2013 "Order does not exist.", as the
  // exchange does while it is still processing an order just placed.
  void hideFromNextQueries(int times) { hiddenQueries_ += times; }
  // A USDT-margined MARKET order placed from now fills at once at `price`
  // (empty: it rests, NEW, until fillOrder), its answer saying so as a
  // RESULT response does: FILLED, executedQty, avgPrice.
  void fillFuturesMarketOrdersAt(const QString& price) { futuresMarketFillPrice_ = price; }
  // The WebSocket API of the market answers `method` as one it does not
  // know (the refusal every unknown method gets), until switched back.
  void refuseSocketMethod(BinanceMarket market, const QString& method, bool refused = true);
  // The next `times` runs of the action ("order.place", "algoOrder.place",
  // "orderList.place.oto", ...) on the market, by either road, are refused
  // with HTTP 400 {"code","msg"} and change nothing.
  void refuseNextAction(BinanceMarket market, const QString& action, int code, const QString& msg, int times = 1);
  // Sends the replies placeThenHold kept, newest first when reversed (out of order).
  int releaseHeldReplies(bool reversed);
  // ws://127.0.0.1:<port>/ws-api/v3 (spot) or .../ws-fapi/v1 (USDT-margined).
  QUrl orderSocketUrl(BinanceMarket market) const;

  // Faults: the next `times` requests to `path` (any method) get `answer`
  // (HttpAnswer::dropped(), malformed(), of(503), tooManyRequests(), ...).
  // A dropped connection is resent once by QNetworkAccessManager itself.
  void failNext(const QString& path, HttpAnswer answer, int times = 1);
  // Binance's error body {"code":code,"msg":msg} with that status.
  static HttpAnswer error(int status, int code, const QString& msg);
  // 429 with code -1003 and Retry-After.
  static HttpAnswer tooManyRequests();
  // 418 (an IP ban after ignored 429s) with code -1003 and Retry-After.
  static HttpAnswer bannedIp();

  // Sockets. Streams of a connection in subscription order (-1: the latest).
  QStringList subscriptions(int connection = -1) const;
  // Each returns the number of connections the event went to.
  int pushKline(BinanceMarket market, const QString& symbol, const QString& interval,
                const BinanceKline& candle, bool closed = false);
  int pushAggTrade(BinanceMarket market, const QString& symbol, const BinanceTrade& trade);
  int pushDepthUpdate(BinanceMarket market, const QString& symbol, qint64 firstUpdateId,
                      qint64 finalUpdateId, const BinanceLevels& bids, const BinanceLevels& asks);
  // The market's ticker rows to "!miniTicker@arr" and "!ticker@arr" subscribers.
  int pushTickers(BinanceMarket market);
  // Generated market: every everyMs on kw::scheduler() (the manual one in
  // tests, so only advancing time runs it) pushes an update of the current
  // candle of symbol and interval and one trade, prices stepping in a fixed
  // pattern. Runs until the handle is cancelled or the imitation ends.
  TimerHandle generate(BinanceMarket market, const QString& symbol, const QString& interval,
                       qint64 everyMs);
  // Ends every open socket of the market, with a close frame or without.
  int dropSockets(BinanceMarket market, bool withCloseFrame);

  // --- Account lists: signed GETs answered from the order desk in the
  // exchange's query forms ("/api/v3/openOrders", "/api/v3/openOrderList",
  // "/api/v3/allOrders", "/api/v3/myTrades", "/fapi/v1/openOrders",
  // "/fapi/v1/openAlgoOrders", "/fapi/v1/allOrders") and the positions a
  // test sets ("/fapi/v3/positionRisk"), and "/fapi/v1/symbolConfig": the
  // symbols of those positions and those given a leverage, each with its
  // leverage (20 until POST /fapi/v1/leverage set one) and margin type.
  // Faults come through failNext().
  // Positions of the key, answered as given (one map of fields per entry,
  // written over the documented defaults). A futures fill of the symbol
  // moves its "positionAmt", and the fill's account update reports it.
  void setPositions(const QByteArray& apiKey, QList<QJsonObject> positions);
  // The "positionAmt" of the key's set position of the symbol; "" when none.
  QString positionAmount(const QByteArray& apiKey, const QString& symbol) const;
  // Marks the key's spot order filled, so that it leaves the open orders and
  // answers one trade at price.
  void fillSpotOrder(const QByteArray& apiKey, qint64 orderId, const QString& price);
  // --- User data: listen keys, user-stream sockets, key restrictions and
  // balances (binance_imitation_user_streams.cpp).
  //
  // POST, PUT and DELETE "/api/v3/userDataStream" (spot) and
  // "/fapi/v1/listenKey" (USDT-margined) need "X-MBX-APIKEY" of a known key
  // and nothing signed; POST answers {"listenKey"} (the key's live one when
  // it has one), PUT and DELETE name it in "listenKey" (futures: optional)
  // and answer {} or -1125 for a key that is not live. A live key opens
  // "/ws/<listenKey>" (spot) or "/private/ws/<listenKey>" (USDT-margined);
  // any other key is refused with a close frame. Signed GET
  // "/sapi/v1/account/apiRestrictions", "/api/v3/account" and
  // "/fapi/v2/account" answer from what the test set for the key; on
  // "/ws-fapi/v1" the WebSocket API answers "v2/account.balance" with the
  // futures assets ("/ws-api/v3" knows no such method, as the exchange).
  // answerSigned() and failNext() scripts come first.
  struct ListenKeyCall {
    QByteArray method;
    BinanceMarket market = BinanceMarket::Spot;
    QString listenKey;  // the one named or issued, else empty
  };
  struct SpotBalance {
    QString asset, free, locked;
  };
  struct FuturesAsset {
    QString asset, walletBalance, availableBalance = QStringLiteral("0");
  };
  // KWELT_ENDPOINT_BINANCE_FUTURES_ORDER_WS, the USDT-margined WebSocket
  // API; the user streams share the candle sockets' host, which
  // endpointEnvironment() already points here.
  std::vector<std::pair<const char*, QByteArray>> userDataEnvironment() const;
  // The next `times` listen-key requests of that market and method ("" any)
  // get `answer` (error(400, -1125, ...), error(410, ...), HttpAnswer::of(503));
  // times 0 takes back what is left of that market's and method's script.
  void failListenKey(BinanceMarket market, const QByteArray& method, HttpAnswer answer, int times = 1);
  const QList<ListenKeyCall>& listenKeyCalls() const { return listenKeyCalls_; }
  int listenKeyCallCount(BinanceMarket market, const QByteArray& method) const;
  // Live listen keys of the market, issue order.
  QStringList liveListenKeys(BinanceMarket market) const;
  // Open user-stream sockets of the market, and the listen key each opened with.
  QStringList userStreamKeys(bool futures) const;
  // Sends a text frame as it is (malformed ones too) to every open user
  // socket of the market; wrapped as {"event": frame} while
  // setUserEventWrapping is on. Returns the number of sockets reached.
  int pushUserStreamFrame(bool futures, const QByteArray& frame);
  void setUserEventWrapping(bool wrapped) { wrapUserEvents_ = wrapped; }
  // The listen key stops being live and its sockets get "listenKeyExpired".
  int expireListenKey(bool futures, const QString& listenKey);
  // Ends the market's user sockets, with a close frame or without.
  int dropUserStreams(bool futures, bool withCloseFrame);
  // The key-restriction object of a key, as GET apiRestrictions answers it
  // (JSON object text); a key without one answers every flag false.
  void setApiRestrictions(const QByteArray& apiKey, QByteArray json);
  void setSpotBalances(const QByteArray& apiKey, QList<SpotBalance> rows);
  void setFuturesAssets(const QByteArray& apiKey, QList<FuturesAsset> rows);

  // --- User-stream events (binance_imitation_user_events.cpp): the
  // documented event forms built from the desk. Every order action queues
  // its event for the key: NEW on a placement (spot and futures, algo
  // orders as ALGO_UPDATE), the new status on a cancel or an instant fill,
  // and "listStatus" for a spot order list. fillOrder() adds fills, which
  // "/fapi/v1/userTrades" (signed, "symbol" mandatory) lists, and spot's
  // "/api/v3/myTrades" with their commissions in USDT. An event goes
  // out at once through pushUserStreamFrame() to the market's open user
  // sockets; with none open it waits for takeUserEvents().
  struct UserFill {
    qint64 tradeId = 0, orderId = 0, time = 0;
    QString symbol, side, qty, price, realizedPnl, commission;
  };
  // Fills an open order of the key at price, all of what is left when qty
  // is empty: PARTIALLY_FILLED or FILLED with a TRADE event and, for
  // futures, ACCOUNT_UPDATE of the symbol's one-way position. False for an
  // unknown or ended order.
  bool fillOrder(BinanceMarket market, const QByteArray& apiKey, qint64 orderId, const QString& price,
                 const QString& qty = {}, const QString& realizedPnl = QStringLiteral("0"));
  // The events no user socket took, oldest first; taken.
  QList<QByteArray> takeUserEvents(BinanceMarket market, const QByteArray& apiKey);
  QList<UserFill> fillsOf(BinanceMarket market, const QByteArray& apiKey) const;
  // Balance events in their documented forms: {asset, free, locked} rows,
  // and one asset's change.
  QByteArray outboundAccountPositionEvent(const QList<std::array<QString, 3>>& balances) const;
  QByteArray balanceUpdateEvent(const QString& asset, const QString& delta) const;

 private:
  struct Connection {
    BinanceMarket market = BinanceMarket::Spot;
    bool combined = false;
    bool api = false;  // the WebSocket API rather than market streams
    bool open = true;
    QStringList streams;
  };
  // Candles as set, with their JSON written once: a large answer is joined,
  // not written again for every request.
  struct KlineSeries {
    QList<BinanceKline> rows;
    QList<QByteArray> rowTexts;
    QByteArray allRows;  // the answer that holds every row
  };
  struct MarketData {
    qint64 skew = 0;
    std::map<std::pair<QString, QString>, KlineSeries> klines;  // symbol, interval
    std::map<QString, BinanceDepth> depth;
    QList<BinanceTicker> tickers;
    bool knows(const QString& symbol) const;
  };
  struct SignedScript {
    QList<HttpAnswer> answers;
    qsizetype next = 0;
  };

  HttpAnswer answerRequest(const RecordedRequest& request);
  std::optional<HttpAnswer> verifySigned(const RecordedRequest& request, BinanceMarket market);
  // The checks both roads share once the key is known: timestamp, window,
  // HMAC of the payload; the refusal, or none.
  std::optional<HttpAnswer> verifyPayload(const QByteArray& payload, const QByteArray& signature,
                                          const QByteArray& secret, const QUrlQuery& params, BinanceMarket market) const;
  HttpAnswer orderRequest(const RecordedRequest& request, BinanceMarket market, const QString& action);
  void receiveApiFrame(int connection, const QByteArray& data);
  std::optional<BinanceOrderFault> takeFault(const QString& action);
  std::optional<HttpAnswer> takeRefusal(BinanceMarket market, const QString& action);
  HttpAnswer klines(BinanceMarket market, const QUrlQuery& query) const;
  HttpAnswer depth(BinanceMarket market, const QUrlQuery& query) const;
  HttpAnswer tickers(BinanceMarket market, const QUrlQuery& query) const;
  // binance_imitation_instruments.cpp
  HttpAnswer exchangeInfo(BinanceMarket market, const QUrlQuery& query) const;
  HttpAnswer setLeverage(const QUrlQuery& params);
  // The account list paths; none for any other path.
  std::optional<HttpAnswer> accountRequest(const RecordedRequest& request, BinanceMarket market);
  // User-stream state: queues the events of what the last action changed.
  void noteOrderActions(BinanceMarket market, const QByteArray& apiKey);
  std::optional<HttpAnswer> userEventsRequest(const RecordedRequest& request, BinanceMarket market);
  QByteArray orderEvent(BinanceMarket market, const QByteArray& apiKey, const BinanceOrder& order,
                        const QString& executionType, const UserFill* fill) const;
  QByteArray accountUpdateEvent(const QByteArray& apiKey, const QString& symbol) const;
  void emitUserEvent(BinanceMarket market, const QByteArray& apiKey, const QByteArray& frame);
  using UserKey = std::pair<int, QByteArray>;
  std::map<UserKey, QList<UserFill>> userFills_;
  std::map<UserKey, QHash<qint64, QString>> seenStatus_;  // order id to the status last reported
  std::map<UserKey, QList<QByteArray>> userEvents_;
  qint64 nextTradeId_ = 5000;

  void accept(int connection);
  void receive(int index);
  int push(BinanceMarket market, const QString& stream, const QByteArray& event);
  MarketData& data(BinanceMarket market) { return markets_[int(market)]; }
  const MarketData& data(BinanceMarket market) const { return markets_[int(market)]; }

  Scheme scheme_;
  LoopbackHttpServer http_;
  LoopbackWebSocketServer sockets_;
  qint64 offset_ = 0;
  MarketData markets_[3];
  std::map<QByteArray, QByteArray> keys_;
  std::map<std::pair<QByteArray, QString>, SignedScript> signedScripts_;
  std::map<QString, std::pair<HttpAnswer, int>> faults_;
  QList<BinanceSignedCall> signedCalls_;
  QHash<QString, int> leverages_;
  std::map<int, Connection> connections_;
  QList<TimerHandle> generators_;
  BinanceOrderDesk desk_;
  QList<BinanceOrderFault> orderFaults_;
  int hiddenQueries_ = 0;
  QString futuresMarketFillPrice_;
  // A placement's answer, the market order filled first when asked.
  BinanceOrderAnswer fillPlacedMarketOrder(BinanceMarket market, const QByteArray& apiKey, const QString& action,
                                           BinanceOrderAnswer answer);
  QList<std::pair<int, QString>> refusedSocketMethods_;  // market, method
  struct ActionRefusal {
    BinanceMarket market;
    QString action;
    int code;
    QString msg;
  };
  QList<ActionRefusal> actionRefusals_;
  QList<std::pair<int, QByteArray>> heldReplies_;  // connection, frame
  std::map<QByteArray, QList<QJsonObject>> positions_;             // by API key
  // A futures fill moves the key's set position of its symbol, if any.
  void moveSetPosition(const QByteArray& apiKey, const BinanceOrder& order, double qty, double price);
  std::map<std::pair<QByteArray, qint64>, QString> spotFills_;    // key and order id: price

  // User data (binance_imitation_user_streams.cpp).
  struct ListenKeyState {
    QByteArray apiKey;
    BinanceMarket market = BinanceMarket::Spot;
    bool live = true;
  };
  struct ListenKeyFault {
    BinanceMarket market;
    QByteArray method;
    HttpAnswer answer;
    int times;
  };
  std::optional<HttpAnswer> answerUserData(const RecordedRequest& request, BinanceMarket market);
  HttpAnswer listenKeyRequest(const RecordedRequest& request, BinanceMarket market);
  HttpAnswer userAccountRequest(const RecordedRequest& request, BinanceMarket market);
  // Takes the connection when its path is a user stream.
  bool acceptUserStream(int index, const QString& path);
  static bool isAccountSocketMethod(BinanceMarket market, const QString& method);
  void sendAccountSocketAnswer(int connection, const QJsonValue& id, const QByteArray& apiKey);
  QStringList listenKeyOrder_;
  std::map<QString, ListenKeyState> listenKeys_;
  QList<ListenKeyCall> listenKeyCalls_;
  QList<ListenKeyFault> listenKeyFaults_;
  std::map<int, std::pair<bool, QString>> userStreams_;  // connection: futures, listen key
  bool wrapUserEvents_ = false;
  int listenKeySequence_ = 0;
  std::map<QByteArray, QByteArray> apiRestrictions_;
  std::map<QByteArray, QList<SpotBalance>> spotBalances_;
  std::map<QByteArray, QList<FuturesAsset>> futuresAssets_;
};

}  // namespace kw::test
