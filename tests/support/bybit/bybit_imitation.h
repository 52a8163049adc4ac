#pragma once

#include "support/loopback_http_server.h"
#include "support/loopback_websocket_server.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Bybit v5 on 127.0.0.1: a REST server and a WebSocket server (the loopback
// peers) answering in Bybit's documented public formats, with its own clock
// and API-key table. It holds no behaviour of the terminal.
//
//   BybitImitation bybit;
//   ScopedEnv env(bybit.endpointEnvironment());        // KWELT_ENDPOINT_BYBIT_*
//   bybit.setKlines(BybitCategory::Linear, "BTCUSDT", "1", {{...}});
//   bybit.addKey("test-key", "test-secret");           // signed requests verify
//   ... the terminal talks to Bybit ...
//   EXPECT_TRUE(bybit.signedCalls().back().verified);
//   bybit.pushKline(BybitCategory::Linear, "BTCUSDT", "1", candle);  // to subscribers
//   bybit.failNext("/v5/market/kline", BybitImitation::rateLimited());
//
// REST answers {"retCode","retMsg","result","retExtInfo","time"}:
// GET "/v5/market/tickers" (category spot, linear or inverse; every row of
// the category), "/v5/market/kline" (rows of texts, newest first, at most
// "limit", 200 by default, within "start" and "end") and
// "/v5/market/orderbook" ({"s","b","a","ts","u"}, "limit" levels a side)
// and "/v5/market/instruments-info" (the category's instruments in the
// documented shape; only "Trading" ones unless "status" names another;
// linear and inverse in pages of "limit", 500 by default, at most 1000,
// "nextPageCursor" naming the next; spot in one page, "limit" and "cursor"
// ignored).
// An unknown category or symbol is retCode 10001, as the exchange answers.
// Signed paths are those a test scripts with answerSigned(); each request
// is checked as Bybit does first: "X-BAPI-API-KEY" of a known key (else
// 10003), "X-BAPI-SIGN" the hex HMAC-SHA256 under its secret of timestamp +
// key + "X-BAPI-RECV-WINDOW" (5000 when absent) + the raw query (GET) or the
// raw body (POST) exactly as received (else 10004), and
// server_time - recv_window <= timestamp < server_time + 1000 (else 10002).
//
// Sockets "/v5/public/spot", "/v5/public/linear" and "/v5/public/inverse"
// take {"op": "subscribe" | "unsubscribe", "args", "req_id"} and answer
// {"success","ret_msg","conn_id","req_id","op"}; a topic of a symbol the
// category does not list is refused (success false, the others of the
// request still taken), and so is a spot request of more than 10 args.
// {"op": "ping"} is answered with the documented pong. Pushes happen only
// when the test calls push*() and reach only the connections of that
// category subscribed to the topic; tickers and books go as a "snapshot"
// the first time a connection gets the topic and as "delta" afterwards.
// Every frame the terminal sends is recorded with its size and arrival time
// on kw::clock().
namespace kw::test {

enum class BybitCategory { Spot, Linear, Inverse };

// One candle, written as Bybit's seven-text array.
struct BybitKline {
  qint64 start = 0;
  QString open, high, low, close, volume;
  QString turnover = QStringLiteral("0");
};

using BybitLevels = QList<std::pair<QString, QString>>;  // price, size

struct BybitBook {
  qint64 updateId = 0;
  BybitLevels bids, asks;  // sent in the order given
};

// One 24-hour ticker row; an empty text goes as "" (Bybit does so for
// fields it has no value of).
struct BybitTicker {
  QString symbol, lastPrice, highPrice24h, lowPrice24h, prevPrice24h, price24hPcnt, volume24h, turnover24h;
};

// One instrument of "/v5/market/instruments-info": the figures Bybit
// publishes, written in its category's shape (the documented constants for
// the rest).
struct BybitInstrument {
  BybitInstrument(QString symbol, QString baseCoin, QString quoteCoin, QString tickSize, QString qtyStep,
                  QString minOrderQty, QString maxOrderQty, QString minNotional)
      : symbol(std::move(symbol)), baseCoin(std::move(baseCoin)), quoteCoin(std::move(quoteCoin)),
        tickSize(std::move(tickSize)), qtyStep(std::move(qtyStep)), minOrderQty(std::move(minOrderQty)),
        maxOrderQty(std::move(maxOrderQty)), minNotional(std::move(minNotional)) {}
  QString symbol, baseCoin, quoteCoin;
  QString tickSize;
  QString qtyStep;  // spot: "basePrecision"
  QString minOrderQty, maxOrderQty;
  QString minNotional;  // spot: "minOrderAmt"; contracts: "minNotionalValue"
  QString status = QStringLiteral("Trading");
  QString maxLeverage = QStringLiteral("100.00");  // contracts only
  QString priceScale;                              // contracts only
  QString auctionPhase;  // a pre-market contract's "preListingInfo"."curAuctionPhase"
};

struct BybitTrade {
  qint64 time = 0;
  QString side;  // "Buy" or "Sell"
  QString size, price;
};

// What the answer of a request becomes once the exchange has acted on it.
enum class BybitAnswerFault {
  lost,     // the connection closes before any answer byte
  cut,      // the answer breaks off mid-body
  held,     // no answer until the client gives up
  notJson,  // a 200 whose body is no JSON (a proxy's page)
};

// A request that reached a signed path.
struct BybitSignedCall {
  QByteArray method;
  QString path;
  QByteArray payload;  // the raw query or body as received
  bool verified = false;
  int retCode = 0;  // Bybit's code when it failed, else 0
};

// A frame the terminal sent on a socket.
struct BybitSentFrame {
  int connection = 0;
  BybitCategory category = BybitCategory::Spot;
  qint64 atMs = 0;  // kw::clock() on arrival
  qsizetype size = 0;
  QByteArray text;
};

class BybitImitation : public QObject {
 public:
  explicit BybitImitation(QObject* parent = nullptr);
  ~BybitImitation() override;

  LoopbackHttpServer& http() { return http_; }
  LoopbackWebSocketServer& sockets() { return sockets_; }

  // KWELT_ENDPOINT_BYBIT_<KEY> for every endpoint key: plain http and ws on
  // 127.0.0.1; the spot sockets on "/v5/public/spot", the USDT-margined ones
  // on "/v5/public/linear", the coin-margined ones on "/v5/public/inverse".
  std::vector<std::pair<const char*, QByteArray>> endpointEnvironment() const;

  // Clock: kw::clock() + the offset.
  qint64 serverTime() const;
  void setTimeOffset(qint64 ms) { offset_ = ms; }

  // Market data; a symbol is listed in a category once it has any of these.
  void setKlines(BybitCategory category, const QString& symbol, const QString& intervalCode, QList<BybitKline> rows);
  void setBook(BybitCategory category, const QString& symbol, BybitBook book);
  void setTickers(BybitCategory category, QList<BybitTicker> rows);
  // The category's instruments, in list order.
  void setInstruments(BybitCategory category, QList<BybitInstrument> rows);
  // A small table of each category: spot BTCUSDT (tick 0.01, base
  // precision 0.000001, minimum 5 USDT) and ETHUSDT; linear BTCUSDT (tick
  // 0.10, step 0.001, minimum value 5, 100x), ETHUSDT and the pre-market
  // NEWUSDT (in its call auction, 5x); inverse BTCUSD (tick 0.50, step 1).
  static QList<BybitInstrument> sampleInstruments(BybitCategory category);
  // One answer of the instruments endpoint holding the rows, as Bybit
  // writes it; contracts carry nextCursor ("" on the last page).
  static QByteArray instrumentsAnswer(BybitCategory category, const QList<BybitInstrument>& rows,
                                      const QString& nextCursor, qint64 time);

  // Signed requests.
  void addKey(const QByteArray& apiKey, const QByteArray& secret);
  // Answers of a signed method and path once the request verifies; used in
  // order, the last repeats.
  void answerSigned(const QByteArray& method, const QString& path, QList<HttpAnswer> answers);
  const QList<BybitSignedCall>& signedCalls() const { return signedCalls_; }

  // Faults: the next `times` requests to `path` get `answer`.
  void failNext(const QString& path, HttpAnswer answer, int times = 1);
  // The next `times` requests to `path` are handled as ever (the book
  // changes), then their answer meets the fault.
  void faultAfterHandling(const QString& path, BybitAnswerFault fault, int times = 1);
  // Bybit's envelope with a refusal code.
  static HttpAnswer refusal(int retCode, const QString& retMsg, int status = 200);
  // The IP rate limit (403 "access too frequent") and the system-level
  // protection (429).
  static HttpAnswer rateLimited();
  static HttpAnswer tooManyRequests();

  // The checker's own forms: what Bybit hashes (timestamp + key + window +
  // payload, as its authentication page writes it) and the hex HMAC-SHA256
  // of that text under the secret.
  static QByteArray preHash(const QByteArray& timestamp, const QByteArray& apiKey, const QByteArray& recvWindow,
                            const QByteArray& payload);
  static QByteArray signatureOf(const QByteArray& preHash, const QByteArray& secret);

  // Sockets. Topics of a connection in subscription order (-1: the latest).
  QStringList subscriptions(int connection = -1) const;
  bool isOpen(int connection) const;
  std::optional<BybitCategory> categoryOf(int connection) const;
  // The latest open connection of the category, or -1.
  int latestConnection(BybitCategory category) const;
  const QList<BybitSentFrame>& sentFrames() const { return sentFrames_; }
  // Every topic a subscribe request was refused, in arrival order.
  const QStringList& refusedTopics() const { return refusedTopics_; }
  // Each returns the number of connections the push went to.
  int pushTicker(BybitCategory category, const BybitTicker& ticker);
  int pushKline(BybitCategory category, const QString& symbol, const QString& intervalCode, const BybitKline& candle,
                bool confirm = false);
  int pushTrade(BybitCategory category, const QString& symbol, const BybitTrade& trade);
  int pushBook(BybitCategory category, const QString& symbol, qint64 updateId, const BybitLevels& bids,
               const BybitLevels& asks);
  // A text as it is to the category's open connections (malformed ones too).
  int pushRaw(BybitCategory category, const QByteArray& text);
  // Ends every open socket of the category, with a close frame or without.
  int dropSockets(BybitCategory category, bool withCloseFrame);

 private:
  // The account side (bybit_imitation_private.h) takes the private socket's
  // connections and the signed paths it answers.
  friend class BybitPrivateImitation;
  struct PrivateSide {
    std::function<void(int connection)> accept;
    std::function<void(int connection, const QByteArray& text)> receive;
    std::function<void(int connection)> disconnected;
    std::function<std::optional<HttpAnswer>(const RecordedRequest& request)> answerSigned;
  };
  PrivateSide private_;
  // The trading side (bybit_imitation_trade.h) takes the trade socket's
  // connections ("/v5/trade") and the order placement path.
  friend class BybitTradeImitation;
  PrivateSide trade_;

  struct Connection {
    BybitCategory category = BybitCategory::Spot;
    bool privateSocket = false;
    bool tradeSocket = false;
    bool open = true;
    QStringList topics;
    QSet<QString> snapshotsSent;
  };
  // Candles newest first, with their JSON written once: a large answer is
  // joined, not written again for every request.
  struct KlineSeries {
    QList<BybitKline> rows;
    QList<QByteArray> rowTexts;
    QByteArray allRows;  // the list that holds every row
  };
  struct MarketData {
    std::map<std::pair<QString, QString>, KlineSeries> klines;  // symbol, interval code
    std::map<QString, BybitBook> books;
    QList<BybitTicker> tickers;
    QList<BybitInstrument> instruments;
    bool lists(const QString& symbol) const;
  };
  struct SignedScript {
    QList<HttpAnswer> answers;
    qsizetype next = 0;
  };

  HttpAnswer answerRequest(const RecordedRequest& request);
  HttpAnswer handleRequest(const RecordedRequest& request);
  std::optional<HttpAnswer> verifySigned(const RecordedRequest& request);
  HttpAnswer tickers(const QUrlQuery& query) const;
  HttpAnswer klines(const QUrlQuery& query) const;
  HttpAnswer orderbook(const QUrlQuery& query) const;
  HttpAnswer instruments(const QUrlQuery& query) const;
  HttpAnswer envelope(const QByteArray& result) const;
  const MarketData* dataOf(const QString& category) const;

  void accept(int connection);
  void receive(int index);
  // Sends the data to every subscriber of the topic, as "snapshot" the first
  // time when typed; returns how many got it.
  int push(BybitCategory category, const QString& topic, const QByteArray& data, bool typed);
  MarketData& data(BybitCategory category) { return markets_[int(category)]; }

  LoopbackHttpServer http_;
  LoopbackWebSocketServer sockets_;
  qint64 offset_ = 0;
  MarketData markets_[3];
  std::map<QByteArray, QByteArray> keys_;
  std::map<std::pair<QByteArray, QString>, SignedScript> signedScripts_;
  std::map<QString, std::pair<HttpAnswer, int>> faults_;
  std::map<QString, std::pair<BybitAnswerFault, int>> afterFaults_;
  QList<BybitSignedCall> signedCalls_;
  std::map<int, Connection> connections_;
  QList<BybitSentFrame> sentFrames_;
  QStringList refusedTopics_;
};

}  // namespace kw::test
