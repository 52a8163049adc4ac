#pragma once

#include "foundation/scheduler.h"
#include "support/binance/binance_order_desk.h"
#include "support/loopback_http_server.h"
#include "support/loopback_websocket_server.h"

#include <QByteArray>
#include <QHash>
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
// "/dapi/v1/" (coin-margined): "time", "klines", "depth", "ticker/24hr" and
// the signed POST "/fapi/v1/leverage". Other paths are scripted: signed ones
// with answerSigned() (checked first, as the exchange does), plain ones on
// http() directly (those scripts come before everything here, faults too).
// A signed request needs "X-MBX-APIKEY" of a known key (else -2014 / -2015,
// HTTP 401), "timestamp" and "signature" (else -1102), the HMAC-SHA256 hex
// of the raw query (and body) as received, less its "signature" parameter,
// under the key's secret (else -1022; so a parameter appended after the
// signature fails too) and a timestamp below server time + 1 s and at most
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
// "/api/v3/orderList/oto|otoco|oco", DELETE "/api/v3/orderList"; futures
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

  // Plain: KWELT_ENDPOINT_BINANCE_<KEY> for every endpoint key. Tls:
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
  // Leverage last set on a symbol by POST /fapi/v1/leverage; 0 if none.
  int leverage(const QString& symbol) const { return leverages_.value(symbol.toUpper()); }

  // Orders.
  BinanceOrderDesk& orders() { return desk_; }
  // Every order the key holds on the market, placement order; open ones only when asked.
  QList<BinanceOrder> ordersOf(BinanceMarket market, const QByteArray& apiKey, bool openOnly = false) const {
    return desk_.orders(market, apiKey, openOnly);
  }
  void faultNextOrder(BinanceOrderFault fault, int times = 1);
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

  // --- User-stream events (binance_imitation_user_events.cpp): the
  // documented event forms built from the desk. Every order action queues
  // its event for the key: NEW on a placement (spot and futures, algo
  // orders as ALGO_UPDATE), the new status on a cancel or an instant fill,
  // and "listStatus" for a spot order list. fillOrder() adds fills, which
  // "/fapi/v1/userTrades" (signed, "symbol" mandatory) lists.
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
  // The events queued for the key's user stream, oldest first; taken.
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
  HttpAnswer klines(BinanceMarket market, const QUrlQuery& query) const;
  HttpAnswer depth(BinanceMarket market, const QUrlQuery& query) const;
  HttpAnswer tickers(BinanceMarket market, const QUrlQuery& query) const;
  HttpAnswer setLeverage(const QUrlQuery& params);
  // User-stream state: queues the events of what the last action changed.
  void noteOrderActions(BinanceMarket market, const QByteArray& apiKey);
  std::optional<HttpAnswer> userEventsRequest(const RecordedRequest& request, BinanceMarket market);
  QByteArray orderEvent(BinanceMarket market, const QByteArray& apiKey, const BinanceOrder& order,
                        const QString& executionType, const UserFill* fill) const;
  QByteArray accountUpdateEvent(const QByteArray& apiKey, const QString& symbol) const;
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
  QList<std::pair<int, QByteArray>> heldReplies_;  // connection, frame
};

}  // namespace kw::test
