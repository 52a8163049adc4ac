#include "support/binance/binance_imitation.h"

#include "common/utils/trade_platform.h"
#include "foundation/scheduler.h"
#include "support/loopback.h"
#include "support/test_certificate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// The Binance imitation driven by plain Qt clients, as the Binance service
// tests will reach it.
namespace kw::test {
namespace {

using M = BinanceMarket;

struct Reply {
  int status = 0;
  QByteArray body;
  QJsonValue json() const {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
  }
};

struct SocketClient {
  QWebSocket socket;
  QList<QJsonValue> messages;
  int disconnects = 0;

  SocketClient() {
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
      const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
      messages.append(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
    });
    QObject::connect(&socket, &QWebSocket::disconnected, [this] { ++disconnects; });
  }
  bool open(const QUrl& url) {
    socket.open(url);
    return pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || disconnects > 0; }) &&
           socket.state() == QAbstractSocket::ConnectedState;
  }
  // Sends a request and waits for its one answer.
  QJsonObject ask(const QByteArray& frame) {
    const qsizetype before = messages.size();
    socket.sendTextMessage(QString::fromUtf8(frame));
    pumpUntil([&] { return messages.size() > before; });
    return messages.size() > before ? messages.last().toObject() : QJsonObject();
  }
};

class BinanceImitationTest : public ::testing::Test {
 protected:
  void SetUp() override { kw::setTime(&time_, &time_); }
  void TearDown() override { kw::setTime(nullptr, nullptr); }

  Reply send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& apiKey = {},
             const QByteArray& formBody = {}) {
    QNetworkRequest request(binance_.http().url(pathAndQuery));
    if (!apiKey.isEmpty()) request.setRawHeader("X-MBX-APIKEY", apiKey);
    if (!formBody.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = manager_.sendCustomRequest(request, method, formBody);
    pumpUntil([&] { return reply->isFinished(); });
    Reply out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return out;
  }
  Reply get(const QString& pathAndQuery) { return send("GET", pathAndQuery); }

  // query + "&signature=" + HMAC-SHA256 hex under secret.
  static QString signedQuery(const QString& query, const QByteArray& secret) {
    return query + QStringLiteral("&signature=") +
           QString::fromLatin1(
               QMessageAuthenticationCode::hash(query.toUtf8(), secret, QCryptographicHash::Sha256).toHex());
  }

  ManualScheduler time_;
  BinanceImitation binance_;
  QNetworkAccessManager manager_;
};

TEST_F(BinanceImitationTest, ServerTimeFollowsTheClockWithEachMarketsSkew) {
  binance_.setTime(1'600'000'000'000);
  binance_.setSkew(M::Spot, 1'500);
  binance_.setSkew(M::UsdtFutures, -300);
  EXPECT_EQ(get(u"/api/v3/time"_qs).body, R"({"serverTime":1600000001500})");
  EXPECT_EQ(get(u"/fapi/v1/time"_qs).body, R"({"serverTime":1599999999700})");
  time_.advance(1'000);
  EXPECT_EQ(get(u"/api/v3/time"_qs).body, R"({"serverTime":1600000002500})");
  EXPECT_EQ(get(u"/dapi/v1/time"_qs).body, R"({"serverTime":1600000001000})");
}

TEST_F(BinanceImitationTest, AnswersMarketDataInBinancesForms) {
  QList<BinanceKline> candles;
  for (int i = 0; i < 3; ++i)
    candles.append({60'000LL * i, "1", "2", "0.5", "1.5", "10", 60'000LL * i + 59'999});
  binance_.setKlines(M::Spot, "BTCUSDT", "1m", candles);
  binance_.setKlines(M::UsdtFutures, "BTCUSDT", "1m", candles);
  candles[1].rawOpenTime = R"("60000")";
  binance_.setKlines(M::UsdtFutures, "ETHUSDT", "1m", candles);
  const BinanceDepth book{42, {{"99", "1"}, {"100", "2"}}, {{"102", "1"}, {"101", "3"}}};
  binance_.setDepth(M::Spot, "BTCUSDT", book);
  binance_.setDepth(M::UsdtFutures, "BTCUSDT", book);
  binance_.setDepth(M::CoinFutures, "BTCUSD_PERP", book);
  binance_.setTickers(M::Spot, {{"ETHBTC", "0.05", "0.04", "0.06", "0.03", "7", "0.35"}});
  binance_.setTickers(M::UsdtFutures, {{"BTCUSDT", "100", "90", "110", "80", "5", "500"},
                                       {"BTCUSDT_250328", "101", "91", "111", "81", "1", "101"},
                                       {"BTCUSDC", "100", "90", "110", "80", "2", "200"}});
  binance_.setTime(1'000'000);

  const QByteArray row0 = R"([0,"1","2","0.5","1.5","10",59999,"0",0,"0","0","0"])";
  const QByteArray row1 = R"([60000,"1","2","0.5","1.5","10",119999,"0",0,"0","0","0"])";
  const QByteArray row2 = R"([120000,"1","2","0.5","1.5","10",179999,"0",0,"0","0","0"])";
  const QByteArray levels = R"("bids":[["99","1"],["100","2"]],"asks":[["102","1"],["101","3"]])";
  struct Case {
    const char* name;
    QString pathAndQuery;
    int status;
    QByteArray body;
  } cases[] = {
      {"all candles", u"/api/v3/klines?symbol=BTCUSDT&interval=1m"_qs, 200, '[' + row0 + ',' + row1 + ',' + row2 + ']'},
      {"latest by limit", u"/fapi/v1/klines?symbol=BTCUSDT&interval=1m&limit=2"_qs, 200, '[' + row1 + ',' + row2 + ']'},
      {"from startTime", u"/fapi/v1/klines?symbol=BTCUSDT&interval=1m&limit=1&startTime=60000"_qs, 200, '[' + row1 + ']'},
      {"up to endTime", u"/api/v3/klines?symbol=BTCUSDT&interval=1m&endTime=60000"_qs, 200, '[' + row0 + ',' + row1 + ']'},
      {"no rows for the interval", u"/api/v3/klines?symbol=BTCUSDT&interval=1h"_qs, 200, "[]"},
      {"open time as text", u"/fapi/v1/klines?symbol=ETHUSDT&interval=1m&startTime=60000&limit=1"_qs, 200,
       R"([["60000","1","2","0.5","1.5","10",119999,"0",0,"0","0","0"]])"},
      {"unknown symbol", u"/api/v3/klines?symbol=NOPE&interval=1m"_qs, 400, R"({"code":-1121,"msg":"Invalid symbol."})"},
      {"no interval", u"/api/v3/klines?symbol=BTCUSDT"_qs, 400,
       R"({"code":-1102,"msg":"Mandatory parameter 'interval' was not sent, was empty/malformed."})"},
      {"spot book unsorted", u"/api/v3/depth?symbol=BTCUSDT&limit=100"_qs, 200, R"({"lastUpdateId":42,)" + levels + '}'},
      {"usdt book with times", u"/fapi/v1/depth?symbol=BTCUSDT&limit=100"_qs, 200,
       R"({"lastUpdateId":42,"E":1000000,"T":1000000,)" + levels + '}'},
      {"coin book", u"/dapi/v1/depth?symbol=BTCUSD_PERP&limit=1"_qs, 200,
       R"({"lastUpdateId":42,"E":1000000,"T":1000000,"bids":[["99","1"]],"asks":[["102","1"]]})"},
      {"no such book", u"/fapi/v1/depth?symbol=ETHUSDT"_qs, 400, R"({"code":-1121,"msg":"Invalid symbol."})"},
      {"unknown path", u"/api/v3/nothing"_qs, 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = get(c.pathAndQuery);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }

  const QJsonArray spot = get(u"/api/v3/ticker/24hr"_qs).json().toArray();
  ASSERT_EQ(spot.size(), 1);
  EXPECT_EQ(spot[0]["symbol"], "ETHBTC");
  EXPECT_EQ(spot[0]["lastPrice"], "0.05");
  EXPECT_EQ(spot[0]["quoteVolume"], "0.35");
  EXPECT_TRUE(spot[0].toObject().contains("bidPrice"));  // spot rows carry the book
  const QJsonArray futures = get(u"/fapi/v1/ticker/24hr"_qs).json().toArray();
  ASSERT_EQ(futures.size(), 3);
  EXPECT_EQ(futures[1]["symbol"], "BTCUSDT_250328");
  EXPECT_FALSE(futures[0].toObject().contains("bidPrice"));
  EXPECT_EQ(futures[0]["closeTime"], 1'000'000);
  EXPECT_EQ(get(u"/fapi/v1/ticker/24hr?symbol=BTCUSDC"_qs).json()["volume"], "2");
}

// Binance's own example of a signed request, sent to the matching key.
constexpr char kDocsKey[] = "vmPUZE6mv9SD5VNHk4HlWFsOr6aKE2zvsw0MuIgwCIPy6utIco14y7Ju91duEh8A";
constexpr char kDocsSecret[] = "NhqPtmdSJYdKjVHjA7PZj4Mge3R5YNiP1e3UZjInClVN65XAbvqqM6A7H5fATj0j";
constexpr char kDocsQuery[] =
    "symbol=LTCBTC&side=BUY&type=LIMIT&timeInForce=GTC&quantity=1&price=0.1&recvWindow=5000&"
    "timestamp=1499827319559";

TEST_F(BinanceImitationTest, ChecksSignedRequestsAsTheExchangeDoes) {
  binance_.addKey(kDocsKey, kDocsSecret);
  binance_.answerSigned("GET", "/api/v3/openOrders", {HttpAnswer::json("[]")});
  binance_.answerSigned("DELETE", "/api/v3/order", {HttpAnswer::json(R"({"status":"CANCELED"})")});
  const QString docs = QString::fromLatin1(kDocsQuery);
  const QString signature = u"c8db56825ae71d6d79447849e617115f4a920fa2acdcab2b053c4b2838bd6b71"_qs;
  struct Case {
    const char* name;
    qint64 serverTime;
    QByteArray method;
    QString path;
    QString query;
    QByteArray apiKey;
    int status;
    int code;  // 0: verified
  } cases[] = {
      {"the documented example", 1'499'827'319'559, "DELETE", "/api/v3/order", docs + QStringLiteral("&signature=") + signature,
       kDocsKey, 200, 0},
      {"upper-case signature", 1'499'827'320'000, "GET", "/api/v3/openOrders",
       docs + QStringLiteral("&signature=") + signature.toUpper(), kDocsKey, 200, 0},
      {"within the window", 1'499'827'324'559, "GET", "/api/v3/openOrders", docs + QStringLiteral("&signature=") + signature,
       kDocsKey, 200, 0},
      {"window passed", 1'499'827'324'560, "GET", "/api/v3/openOrders", docs + QStringLiteral("&signature=") + signature,
       kDocsKey, 400, -1021},
      {"a second ahead", 1'499'827'318'559, "GET", "/api/v3/openOrders", docs + QStringLiteral("&signature=") + signature,
       kDocsKey, 400, -1021},
      {"value changed after signing", 1'499'827'319'559, "GET", "/api/v3/openOrders",
       QString(docs).replace(u"quantity=1"_qs, u"quantity=2"_qs) + QStringLiteral("&signature=") + signature, kDocsKey, 400,
       -1022},
      {"parameter added after signing", 1'499'827'319'559, "GET", "/api/v3/openOrders",
       docs + QStringLiteral("&signature=") + signature + QStringLiteral("&side=SELL"), kDocsKey, 400, -1022},
      {"signed with another secret", 1'499'827'319'559, "GET", "/api/v3/openOrders",
       signedQuery(docs, "other"), kDocsKey, 400, -1022},
      {"no signature", 1'499'827'319'559, "GET", "/api/v3/openOrders", docs, kDocsKey, 400, -1102},
      {"no timestamp", 1'499'827'319'559, "GET", "/api/v3/openOrders", signedQuery(u"symbol=LTCBTC"_qs, kDocsSecret),
       kDocsKey, 400, -1102},
      {"recvWindow too large", 1'499'827'319'559, "GET", "/api/v3/openOrders",
       signedQuery(u"recvWindow=60001&timestamp=1499827319559"_qs, kDocsSecret), kDocsKey, 400, -1131},
      {"no key header", 1'499'827'319'559, "GET", "/api/v3/openOrders", docs + QStringLiteral("&signature=") + signature, {}, 401,
       -2014},
      {"unknown key", 1'499'827'319'559, "GET", "/api/v3/openOrders", docs + QStringLiteral("&signature=") + signature, "other",
       401, -2015},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    binance_.setTime(c.serverTime);
    const Reply reply = send(c.method, c.path + u'?' + c.query, c.apiKey);
    EXPECT_EQ(reply.status, c.status);
    ASSERT_FALSE(binance_.signedCalls().isEmpty());
    const BinanceSignedCall& call = binance_.signedCalls().back();
    EXPECT_EQ(call.verified, c.code == 0);
    EXPECT_EQ(call.errorCode, c.code);
    EXPECT_EQ(call.path, c.path);
    if (c.code != 0) {
      EXPECT_EQ(reply.json()["code"].toInt(), c.code);
    }
  }
  EXPECT_EQ(binance_.signedCalls().size(), qsizetype(std::size(cases)));
  EXPECT_EQ(binance_.signedCalls()[0].params.queryItemValue("symbol"), "LTCBTC");
}

TEST_F(BinanceImitationTest, SetsLeverageOnAVerifiedPost) {
  binance_.addKey("key", "secret");
  const QString at = QString::number(binance_.serverTime(M::UsdtFutures));
  const QString query = u"leverage=20&recvWindow=60000&symbol=BTCUSDT&timestamp="_qs + at;
  const Reply set = send("POST", u"/fapi/v1/leverage?"_qs + signedQuery(query, "secret"), "key");
  EXPECT_EQ(set.status, 200);
  EXPECT_EQ(set.body, R"({"leverage":20,"maxNotionalValue":"1000000","symbol":"BTCUSDT"})");
  EXPECT_EQ(binance_.leverage("BTCUSDT"), 20);

  const QString tooHigh = u"leverage=200&recvWindow=60000&symbol=BTCUSDT&timestamp="_qs + at;
  const Reply refused = send("POST", u"/fapi/v1/leverage?"_qs + signedQuery(tooHigh, "secret"), "key");
  EXPECT_EQ(refused.body, R"({"code":-4028,"msg":"Leverage 200 is not valid"})");
  EXPECT_EQ(send("POST", u"/fapi/v1/leverage?"_qs + signedQuery(query, "wrong"), "key").json()["code"], -1022);
  EXPECT_EQ(binance_.leverage("BTCUSDT"), 20);
  EXPECT_EQ(binance_.signedCalls().size(), 3);
}

TEST_F(BinanceImitationTest, TheSymbolConfigurationTellsTheLeverageSetAndTheDefault) {
  binance_.addKey("key", "secret");
  binance_.setPositions("key", {QJsonObject{{"symbol", "ETHUSDT"}, {"positionAmt", "1"}, {"isolatedMargin", "12"}}});
  const QString at = QString::number(binance_.serverTime(M::UsdtFutures));
  const QString set = u"leverage=10&recvWindow=60000&symbol=BTCUSDT&timestamp="_qs + at;
  EXPECT_EQ(send("POST", u"/fapi/v1/leverage?"_qs + signedQuery(set, "secret"), "key").status, 200);

  const QString all = u"recvWindow=60000&timestamp="_qs + at;
  const Reply configs = send("GET", u"/fapi/v1/symbolConfig?"_qs + signedQuery(all, "secret"), "key");
  EXPECT_EQ(configs.status, 200);
  EXPECT_EQ(configs.body,
            R"([{"isAutoAddMargin":"false","leverage":10,"marginType":"CROSSED","maxNotionalValue":"1000000",)"
            R"("symbol":"BTCUSDT"},{"isAutoAddMargin":"false","leverage":20,"marginType":"ISOLATED",)"
            R"("maxNotionalValue":"1000000","symbol":"ETHUSDT"}])");
  const QString one = u"recvWindow=60000&symbol=ETHUSDT&timestamp="_qs + at;
  const QJsonArray eth = send("GET", u"/fapi/v1/symbolConfig?"_qs + signedQuery(one, "secret"), "key").json().toArray();
  ASSERT_EQ(eth.size(), 1);
  EXPECT_EQ(eth[0]["symbol"], "ETHUSDT");
  EXPECT_EQ(send("GET", u"/fapi/v1/symbolConfig?"_qs + signedQuery(all, "wrong"), "key").json()["code"], -1022);
}

TEST_F(BinanceImitationTest, FaultsOnDemandThenAnswersAgain) {
  binance_.setKlines(M::Spot, "BTCUSDT", "1m", {});
  const QString klines = u"/api/v3/klines?symbol=BTCUSDT&interval=1m"_qs;
  binance_.failNext("/api/v3/klines", BinanceImitation::tooManyRequests());
  const Reply limited = get(klines);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.json()["code"], -1003);
  EXPECT_EQ(get(klines).body, "[]");

  binance_.failNext("/api/v3/klines", HttpAnswer::of(503, "Service Unavailable"));
  EXPECT_EQ(get(klines).status, 503);
  binance_.failNext("/api/v3/klines", HttpAnswer::malformed());
  const Reply malformed = get(klines);
  EXPECT_EQ(malformed.status, 200);
  EXPECT_TRUE(QJsonDocument::fromJson(malformed.body).isNull());
  binance_.failNext("/api/v3/klines", HttpAnswer::dropped(), 2);  // the client resends once by itself
  EXPECT_EQ(get(klines).status, 0);
  EXPECT_EQ(get(klines).status, 200);

  binance_.http().answer("GET", "/api/v3/exchangeInfo", HttpAnswer::json(R"({"symbols":[]})"));
  EXPECT_EQ(get(u"/api/v3/exchangeInfo"_qs).body, R"({"symbols":[]})");
}

TEST_F(BinanceImitationTest, RawSocketsAnswerRequestsAndPushOnlySubscribedStreams) {
  SocketClient spot, futures;
  ASSERT_TRUE(spot.open(binance_.sockets().url(u"/ws")));
  ASSERT_TRUE(futures.open(binance_.sockets().url(u"/market/ws")));

  EXPECT_EQ(spot.ask(R"({"method":"SUBSCRIBE","params":["btcusdt@kline_1m","btcusdt@aggTrade"],"id":"7"})"),
            QJsonDocument::fromJson(R"({"result":null,"id":"7"})").object());
  EXPECT_EQ(futures.ask(R"({"method":"SUBSCRIBE","params":["btcusdt@depth"],"id":1})"),
            QJsonDocument::fromJson(R"({"result":null,"id":1})").object());
  EXPECT_EQ(futures.ask(R"({"id":"1","method":"LIST_SUBSCRIPTIONS"})")["result"].toArray(),
            QJsonArray{"btcusdt@depth"});
  EXPECT_EQ(spot.ask("not json")["code"], 3);
  EXPECT_EQ(spot.ask(R"({"method":"PING","id":2})")["code"], 2);

  const BinanceKline candle{60'000, "1", "2", "0.5", "1.5", "10", 119'999};
  EXPECT_EQ(binance_.pushKline(M::Spot, "BTCUSDT", "1m", candle, true), 1);
  EXPECT_EQ(binance_.pushKline(M::Spot, "BTCUSDT", "5m", candle), 0);
  EXPECT_EQ(binance_.pushKline(M::UsdtFutures, "BTCUSDT", "1m", candle), 0);
  EXPECT_EQ(binance_.pushAggTrade(M::Spot, "BTCUSDT", {5, "1.5", "0.1", 61'000, true}), 1);
  EXPECT_EQ(binance_.pushDepthUpdate(M::UsdtFutures, "BTCUSDT", 10, 12, {{"99", "0"}}, {}), 1);
  EXPECT_EQ(binance_.pushDepthUpdate(M::Spot, "BTCUSDT", 10, 12, {{"99", "0"}}, {}), 0);
  ASSERT_TRUE(pumpUntil([&] { return spot.messages.size() == 5 && futures.messages.size() == 3; }));

  const QJsonObject kline = spot.messages[3].toObject();
  EXPECT_EQ(kline["e"], "kline");
  EXPECT_EQ(kline["k"]["t"], 60'000);
  EXPECT_EQ(kline["k"]["i"], "1m");
  EXPECT_EQ(kline["k"]["c"], "1.5");
  EXPECT_EQ(kline["k"]["x"], true);
  const QJsonObject trade = spot.messages[4].toObject();
  EXPECT_EQ(trade["e"], "aggTrade");
  EXPECT_EQ(trade["p"], "1.5");
  EXPECT_EQ(trade["m"], true);
  const QJsonObject depth = futures.messages[2].toObject();
  EXPECT_EQ(depth["e"], "depthUpdate");
  EXPECT_EQ(depth["U"], 10);
  EXPECT_EQ(depth["u"], 12);
  EXPECT_EQ(depth["pu"], 9);
  // One level: the nested array is spelled out, as brace forms of one array read as a copy in clang.
  EXPECT_EQ(depth["b"].toArray(), QJsonArray({QJsonValue(QJsonArray{"99", "0"})}));

  EXPECT_EQ(spot.ask(R"({"method":"UNSUBSCRIBE","params":["btcusdt@aggTrade"],"id":8})")["result"], QJsonValue());
  EXPECT_EQ(binance_.subscriptions(0), QStringList{"btcusdt@kline_1m"});
  EXPECT_EQ(binance_.pushAggTrade(M::Spot, "BTCUSDT", {6, "1.5", "0.1", 62'000, false}), 0);
}

TEST_F(BinanceImitationTest, GeneratesPushesAtASetRateOnManualTime) {
  SocketClient client;
  ASSERT_TRUE(client.open(binance_.sockets().url(u"/market/ws/btcusdt@kline_1m")));
  ASSERT_TRUE(pumpUntil([&] { return binance_.sockets().openCount() == 1; }));
  binance_.setTime(1'700'000'030'000);
  TimerHandle generator = binance_.generate(M::UsdtFutures, "BTCUSDT", "1m", 250);
  pumpPending();
  EXPECT_TRUE(client.messages.isEmpty());  // nothing without time passing

  time_.advance(1'000);
  ASSERT_TRUE(pumpUntil([&] { return client.messages.size() == 4; }));  // trades are not subscribed
  const QJsonObject last = client.messages.last().toObject();
  EXPECT_EQ(last["e"], "kline");
  EXPECT_EQ(last["k"]["t"].toInteger(), 1'699'999'980'000);
  EXPECT_EQ(last["k"]["T"].toInteger(), 1'700'000'039'999);
  const QJsonObject first = client.messages.first().toObject();
  EXPECT_NE(first["k"]["c"], last["k"]["c"]);

  generator.cancel();
  time_.advance(1'000);
  pumpPending();
  EXPECT_EQ(client.messages.size(), 4);
}

TEST_F(BinanceImitationTest, TickerSocketsPushArraysTheFuturesOneWrapped) {
  binance_.setTickers(M::Spot, {{"ETHBTC", "0.05", "0.04", "0.06", "0.03", "7", "0.35"}});
  binance_.setTickers(M::UsdtFutures, {{"BTCUSDT", "100", "90", "110", "80", "5", "500"}});
  SocketClient spot, futures;
  ASSERT_TRUE(spot.open(binance_.sockets().url(u"/ws/!miniTicker@arr")));
  ASSERT_TRUE(futures.open(binance_.sockets().url(u"/market/stream?streams=!ticker@arr")));
  ASSERT_TRUE(pumpUntil([&] { return binance_.sockets().openCount() == 2; }));
  EXPECT_EQ(binance_.pushTickers(M::Spot), 1);
  EXPECT_EQ(binance_.pushTickers(M::UsdtFutures), 1);
  ASSERT_TRUE(pumpUntil([&] { return spot.messages.size() == 1 && futures.messages.size() == 1; }));

  const QJsonObject mini = spot.messages[0].toArray()[0].toObject();
  EXPECT_EQ(mini["e"], "24hrMiniTicker");
  EXPECT_EQ(mini["s"], "ETHBTC");
  EXPECT_EQ(mini["c"], "0.05");
  const QJsonObject wrapped = futures.messages[0].toObject();
  EXPECT_EQ(wrapped["stream"], "!ticker@arr");
  const QJsonObject ticker = wrapped["data"].toArray()[0].toObject();
  EXPECT_EQ(ticker["e"], "24hrTicker");
  EXPECT_EQ(ticker["s"], "BTCUSDT");
  EXPECT_EQ(ticker["q"], "500");
}

TEST_F(BinanceImitationTest, DropsSocketsWithOrWithoutACloseFrame) {
  for (const bool withCloseFrame : {true, false}) {
    SCOPED_TRACE(withCloseFrame ? "close frame" : "no close frame");
    SocketClient spot, futures;
    ASSERT_TRUE(spot.open(binance_.sockets().url(u"/ws")));
    ASSERT_TRUE(futures.open(binance_.sockets().url(u"/market/ws")));
    ASSERT_TRUE(pumpUntil([&] { return binance_.sockets().openCount() == 2; }));
    EXPECT_EQ(binance_.dropSockets(M::UsdtFutures, withCloseFrame), 1);
    ASSERT_TRUE(pumpUntil([&] { return futures.disconnects == 1; }));
    EXPECT_EQ(futures.socket.closeCode() == QWebSocketProtocol::CloseCodeGoingAway, withCloseFrame);
    EXPECT_EQ(spot.socket.state(), QAbstractSocket::ConnectedState);
  }
}

TEST_F(BinanceImitationTest, TheExchangeTableReachesItInBothSchemes) {
  for (const auto scheme : {BinanceImitation::Scheme::Plain, BinanceImitation::Scheme::Tls}) {
    const bool tls = scheme == BinanceImitation::Scheme::Tls;
    SCOPED_TRACE(tls ? "tls" : "plain");
    BinanceImitation binance(scheme);
    const auto environment = binance.endpointEnvironment();
    for (const auto& [name, value] : environment) {
      if (value.isEmpty()) qunsetenv(name);
      else qputenv(name, value);
    }
    const QString http = binance.http().url(u"").toString();
    const QString ws = binance.sockets().url(u"").toString();
    struct Case {
      const char* key;
      QString expected;
    } cases[] = {
        {"spot_http", http},
        {"futures_usdt_http", http},
        {"futures_coin_http", http},
        {"spot_ws", ws + QStringLiteral("/ws/!miniTicker@arr")},
        {"spot_kline_ws", ws + QStringLiteral("/ws")},
        {"futures_usdt_ws", ws + QStringLiteral("/market/stream?streams=!ticker@arr")},
        {"futures_kline_usdt_ws", ws + QStringLiteral("/market/ws")},
    };
    for (const Case& c : cases)
      EXPECT_EQ(TradePlatform::getPlatformValue(QString::fromLatin1(c.key), "Binance"), c.expected) << c.key;
    EXPECT_TRUE(http.startsWith(tls ? u"https://" : u"http://"));
    EXPECT_TRUE(ws.startsWith(tls ? u"wss://" : u"ws://"));

    if (tls) {
      ScopedTrustedTestCa trust;
      QNetworkAccessManager manager;
      QNetworkReply* reply = manager.get(QNetworkRequest(
          QUrl(TradePlatform::getPlatformValue("futures_usdt_http", "Binance") + QStringLiteral("/fapi/v1/time"))));
      ASSERT_TRUE(pumpUntil([&] { return reply->isFinished(); }));
      EXPECT_EQ(reply->error(), QNetworkReply::NoError);
      EXPECT_TRUE(reply->readAll().startsWith(R"({"serverTime":)"));
      delete reply;
      // The latency meter's ping on the futures raw-stream socket.
      SocketClient socket;
      ASSERT_TRUE(socket.open(QUrl(TradePlatform::getPlatformValue("futures_kline_usdt_ws", "Binance"))));
      EXPECT_EQ(socket.ask(R"({"id":"1","method":"LIST_SUBSCRIPTIONS"})"),
                QJsonDocument::fromJson(R"({"result":[],"id":"1"})").object());
    }
    for (const auto& entry : environment) qunsetenv(entry.first);
  }
}

// Orders.

constexpr char kFuturesDocsKey[] = "dbefbc809e3e83c283a984c3a1459732ea7db1360ca80c5c2c8867408d28cc83";
constexpr char kFuturesDocsSecret[] = "2b5eb11e18796d12d88f13dc27dbbd02c2cc51ff7059765ed9821957d82bb4d9";

// A WebSocket API frame whose params are signed as the exchange defines it:
// every param but the signature, sorted by name, "key=value" joined by "&".
QByteArray apiFrame(const QJsonValue& id, const QString& method, QJsonObject params, const QByteArray& secret) {
  QStringList pairs;
  QStringList names = params.keys();
  std::sort(names.begin(), names.end());
  for (const QString& name : names) {
    const QJsonValue value = params.value(name);
    pairs.append(name + u'=' +
                 (value.isString() ? value.toString()
                  : value.isBool() ? QString::fromLatin1(value.toBool() ? "true" : "false")
                                   : QString::number(value.toInteger())));
  }
  params.insert(QStringLiteral("signature"),
                QString::fromLatin1(QMessageAuthenticationCode::hash(pairs.join(u'&').toUtf8(), secret,
                                                                     QCryptographicHash::Sha256)
                                        .toHex()));
  return QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}}).toJson(QJsonDocument::Compact);
}

class BinanceOrderImitationTest : public BinanceImitationTest {
 protected:
  void SetUp() override {
    BinanceImitationTest::SetUp();
    binance_.addKey("key", "secret");
    binance_.addKey("other-key", "other-secret");
  }
  QString now(M market) const { return QString::number(binance_.serverTime(market)); }
  // A signed REST order request with its parameters in the query.
  Reply order(const QByteArray& method, const QString& path, const QString& params, const QByteArray& key = "key",
              const QByteArray& secret = "secret") {
    const M market = path.startsWith(u"/api/") ? M::Spot : M::UsdtFutures;
    return send(method, path + u'?' + signedQuery(params + u"&timestamp="_qs + now(market), secret), key);
  }
  const QJsonObject frame(SocketClient& client, const QJsonValue& id, const QString& method, QJsonObject params,
                    M market = M::Spot, const QByteArray& secret = "secret") {
    params.insert("apiKey", "key");
    params.insert("timestamp", binance_.serverTime(market));
    return client.ask(apiFrame(id, method, params, secret));
  }
  qsizetype count(M market, bool openOnly = false, const QByteArray& key = "key") const {
    return binance_.ordersOf(market, key, openOnly).size();
  }
};

TEST_F(BinanceOrderImitationTest, PublishedSignatureExamplesVerify) {
  binance_.addKey(kDocsKey, kDocsSecret);
  binance_.addKey(kFuturesDocsKey, kFuturesDocsSecret);

  binance_.setTime(1'499'827'319'559);
  const Reply spot = send("POST",
                          u"/api/v3/order?"_qs + QString::fromLatin1(kDocsQuery) +
                              u"&signature=c8db56825ae71d6d79447849e617115f4a920fa2acdcab2b053c4b2838bd6b71"_qs,
                          kDocsKey);
  EXPECT_EQ(spot.status, 200);
  EXPECT_EQ(spot.json()["symbol"], "LTCBTC");

  // The documented example of parameters in both the query and the body:
  // the signed text runs "...timeInForce=GTCquantity=1...", and each part
  // keeps its own parameters.
  const Reply mixed = send("POST", u"/api/v3/order?symbol=LTCBTC&side=BUY&type=LIMIT&timeInForce=GTC"_qs, kDocsKey,
                           "quantity=1&price=0.1&recvWindow=5000&timestamp=1499827319559"
                           "&signature=0fd168b8ddb4876a0358a8d14d0c9f3da0e9b20c5d52b2a00fcf7d1c602f9a77");
  EXPECT_EQ(mixed.status, 200) << mixed.body.toStdString();
  EXPECT_EQ(mixed.json()["origQty"], "1");
  EXPECT_EQ(mixed.json()["timeInForce"], "GTC");
  // The same parameters signed as one joined text are not what Binance signs.
  const Reply joined = send("POST", u"/api/v3/order?symbol=LTCBTC&side=BUY&type=LIMIT&timeInForce=GTC"_qs, kDocsKey,
                            "quantity=1&price=0.1&recvWindow=5000&timestamp=1499827319559"
                            "&signature=c8db56825ae71d6d79447849e617115f4a920fa2acdcab2b053c4b2838bd6b71");
  EXPECT_EQ(joined.json()["code"], -1022);

  binance_.setTime(1'591'702'613'943);
  const Reply futures = send(
      "POST",
      u"/fapi/v1/order?symbol=BTCUSDT&side=BUY&type=LIMIT&quantity=1&price=9000&timeInForce=GTC&recvWindow=5000&"
      "timestamp=1591702613943&signature=3c661234138461fcc7a7d8746c6558c9842d4e10870d2ecbedf7777cad694af9"_qs,
      kFuturesDocsKey);
  EXPECT_EQ(futures.status, 200);
  EXPECT_EQ(futures.json()["origQty"], "1");

  binance_.setTime(1'645'423'376'532);
  SocketClient socket;
  ASSERT_TRUE(socket.open(binance_.orderSocketUrl(M::Spot)));
  const QJsonObject placed = socket.ask(R"({"id":"4885f793-e5ad-4c3b-8f6c-55d891472b71","method":"order.place",
    "params":{"symbol":"BTCUSDT","side":"SELL","type":"LIMIT","timeInForce":"GTC","quantity":"0.01000000",
    "price":"52000.00","newOrderRespType":"ACK","recvWindow":100,"timestamp":1645423376532,
    "apiKey":"vmPUZE6mv9SD5VNHk4HlWFsOr6aKE2zvsw0MuIgwCIPy6utIco14y7Ju91duEh8A",
    "signature":"cc15477742bd704c29492d96c7ead9414dfd8e0ec4a00f947bb5bb454ddbd08a"}})");
  EXPECT_EQ(placed["status"], 200);
  EXPECT_EQ(placed["id"], "4885f793-e5ad-4c3b-8f6c-55d891472b71");
  EXPECT_EQ(placed["result"]["price"], "52000.00");

  EXPECT_EQ(binance_.ordersOf(M::Spot, kDocsKey).size(), 3);
  EXPECT_EQ(binance_.ordersOf(M::UsdtFutures, kFuturesDocsKey).size(), 1);
  for (const BinanceSignedCall& call : binance_.signedCalls()) {
    if (call.errorCode == -1022) continue;  // the joined one
    EXPECT_TRUE(call.verified) << call.path.toStdString();
    EXPECT_FALSE(call.params.hasQueryItem("apiKey"));
  }
}

TEST_F(BinanceOrderImitationTest, RestOrdersAreCheckedKeptPerKeyAndRefusedInTheExchangesForm) {
  binance_.orders().setRules(M::Spot, "BTCUSDT", {"0.001", "0.01", "5"});
  binance_.orders().setRules(M::UsdtFutures, "BTCUSDT", {"0.001", "0.1", "100"});
  const QString limit = u"symbol=BTCUSDT&side=BUY&type=LIMIT&timeInForce=GTC&price=100.00&quantity="_qs;
  struct Case {
    const char* name;
    QByteArray method;
    QString path, params;
    int status;
    int code;  // 0: accepted
  } cases[] = {
      {"spot limit", "POST", "/api/v3/order", limit + "0.10&newClientOrderId=a1", 200, 0},
      {"spot repeated client id", "POST", "/api/v3/order", limit + "0.2&newClientOrderId=a1", 400, -2010},
      {"spot quantity finer than the step", "POST", "/api/v3/order", limit + "0.0001", 400, -1111},
      {"spot price off the tick", "POST", "/api/v3/order",
       u"symbol=BTCUSDT&side=BUY&type=LIMIT&timeInForce=GTC&price=100.005&quantity=1"_qs, 400, -1111},
      {"spot below the minimum notional", "POST", "/api/v3/order", limit + "0.01", 400, -1013},
      {"spot quote-sized market", "POST", "/api/v3/order",
       u"symbol=BTCUSDT&side=BUY&type=MARKET&quoteOrderQty=10"_qs, 200, 0},
      {"spot quote amount below the minimum", "POST", "/api/v3/order",
       u"symbol=BTCUSDT&side=BUY&type=MARKET&quoteOrderQty=4"_qs, 400, -1013},
      {"spot stop-limit without stopPrice", "POST", "/api/v3/order",
       u"symbol=BTCUSDT&side=SELL&type=STOP_LOSS_LIMIT&timeInForce=GTC&price=90&quantity=1"_qs, 400, -1102},
      {"client id outside the pattern", "POST", "/api/v3/order", limit + "1&newClientOrderId=a%20b", 400, -1100},
      {"symbol outside the pattern", "POST", "/api/v3/order",
       u"symbol=btc%26usdt&side=BUY&type=MARKET&quantity=1"_qs, 400, -1100},
      {"unknown type", "POST", "/api/v3/order", u"symbol=BTCUSDT&side=BUY&type=STOP&quantity=1"_qs, 400, -1116},
      {"spot query by client id", "GET", "/api/v3/order", u"symbol=BTCUSDT&origClientOrderId=a1"_qs, 200, 0},
      {"spot query of an unknown id", "GET", "/api/v3/order", u"symbol=BTCUSDT&origClientOrderId=zz"_qs, 400, -2013},
      {"spot cancel", "DELETE", "/api/v3/order", u"symbol=BTCUSDT&origClientOrderId=a1"_qs, 200, 0},
      {"spot cancel again", "DELETE", "/api/v3/order", u"symbol=BTCUSDT&origClientOrderId=a1"_qs, 400, -2011},
      {"spot id free again once cancelled", "POST", "/api/v3/order", limit + "0.1&newClientOrderId=a1", 200, 0},
      {"futures limit", "POST", "/fapi/v1/order", limit + "1&newClientOrderId=f1", 200, 0},
      {"futures repeated client id", "POST", "/fapi/v1/order", limit + "1&newClientOrderId=f1", 400, -4116},
      {"futures below the minimum notional", "POST", "/fapi/v1/order", limit + "0.5", 400, -4164},
      {"futures reduce-only below the minimum", "POST", "/fapi/v1/order", limit + "0.5&reduceOnly=true", 200, 0},
      {"futures modify", "PUT", "/fapi/v1/order",
       u"symbol=BTCUSDT&origClientOrderId=f1&side=BUY&quantity=2&price=101.0"_qs, 200, 0},
      {"futures stop through the order path", "POST", "/fapi/v1/order",
       u"symbol=BTCUSDT&side=SELL&type=STOP_MARKET&quantity=1&stopPrice=90"_qs, 400, -4120},
      {"futures conditional", "POST", "/fapi/v1/algoOrder",
       u"algoType=CONDITIONAL&symbol=BTCUSDT&side=SELL&type=STOP_MARKET&quantity=1&triggerPrice=90&clientAlgoId=s1"_qs,
       200, 0},
      {"futures conditional cancel", "DELETE", "/fapi/v1/algoOrder", u"clientAlgoId=s1"_qs, 200, 0},
      {"futures query", "GET", "/fapi/v1/order", u"symbol=BTCUSDT&origClientOrderId=f1"_qs, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = order(c.method, c.path, c.params);
    EXPECT_EQ(reply.status, c.status);
    if (c.code != 0) {
      EXPECT_EQ(reply.json()["code"], c.code);
    }
  }
  EXPECT_EQ(count(M::Spot), 3);
  EXPECT_EQ(count(M::Spot, true), 1);
  EXPECT_EQ(count(M::UsdtFutures), 3);
  EXPECT_EQ(count(M::UsdtFutures, true), 2);
  EXPECT_EQ(binance_.ordersOf(M::UsdtFutures, "key")[0].quantity, "2");
  EXPECT_EQ(count(M::Spot, false, "other-key"), 0);
  EXPECT_EQ(order("GET", "/api/v3/order", "symbol=BTCUSDT&origClientOrderId=a1", "other-key", "other-secret")
                .json()["code"],
            -2013);
  EXPECT_EQ(order("POST", "/api/v3/order", limit + "1", "key", "wrong").json()["code"], -1022);
}

TEST_F(BinanceOrderImitationTest, OrderListsAndCancelReplace) {
  const QString otoco =
      u"symbol=BTCUSDT&workingType=LIMIT&workingSide=BUY&workingPrice=100&workingQuantity=1&workingTimeInForce=GTC&"
      "pendingSide=SELL&pendingQuantity=1&pendingAboveType=LIMIT_MAKER&pendingAbovePrice=110&"
      "pendingBelowType=STOP_LOSS&pendingBelowStopPrice=90&listClientOrderId=L1"_qs;
  const QJsonObject placed = order("POST", "/api/v3/orderList/otoco", otoco).json().toObject();
  EXPECT_EQ(placed["contingencyType"], "OTO");
  EXPECT_EQ(placed["listClientOrderId"], "L1");
  ASSERT_EQ(placed["orders"].toArray().size(), 3);
  const QString listId = QString::number(placed["orderListId"].toInteger());
  EXPECT_EQ(order("POST", "/api/v3/orderList/oto",
                  u"symbol=BTCUSDT&workingType=LIMIT&workingSide=BUY&workingPrice=100&workingQuantity=1&"
                  "workingTimeInForce=GTC&pendingSide=SELL&pendingQuantity=1"_qs)
                .json()["code"],
            -1102);  // no pendingType
  EXPECT_EQ(count(M::Spot, true), 3);

  const QJsonObject cancelled =
      order("DELETE", "/api/v3/orderList", u"symbol=BTCUSDT&orderListId="_qs + listId).json().toObject();
  EXPECT_EQ(cancelled["listOrderStatus"], "ALL_DONE");
  EXPECT_EQ(count(M::Spot, true), 0);
  EXPECT_EQ(order("DELETE", "/api/v3/orderList", u"symbol=BTCUSDT&orderListId="_qs + listId).json()["code"], -2011);

  ASSERT_EQ(order("POST", "/api/v3/order",
                  u"symbol=BTCUSDT&side=BUY&type=LIMIT&timeInForce=GTC&price=100&quantity=1&newClientOrderId=r1"_qs)
                .status,
            200);
  const QString replace = u"symbol=BTCUSDT&side=BUY&type=LIMIT&timeInForce=GTC&price=99&quantity=1&"
                          "cancelReplaceMode=STOP_ON_FAILURE&newClientOrderId=r2&cancelOrigClientOrderId="_qs;
  const QJsonObject replaced = order("POST", "/api/v3/order/cancelReplace", replace + "r1").json().toObject();
  EXPECT_EQ(replaced["cancelResult"], "SUCCESS");
  EXPECT_EQ(replaced["newOrderResponse"]["price"], "99");
  const Reply failed = order("POST", "/api/v3/order/cancelReplace", replace + "r1");
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.json()["code"], -2022);
  EXPECT_EQ(failed.json()["data"]["newOrderResult"], "NOT_ATTEMPTED");
  EXPECT_EQ(count(M::Spot, true), 1);
  EXPECT_EQ(binance_.ordersOf(M::Spot, "key", true)[0].clientOrderId, "r2");
}

TEST_F(BinanceOrderImitationTest, SocketApiChecksFramesAndAnswersWithStatus) {
  SocketClient spot, futures;
  ASSERT_TRUE(spot.open(binance_.orderSocketUrl(M::Spot)));
  ASSERT_TRUE(futures.open(binance_.orderSocketUrl(M::UsdtFutures)));
  const QJsonObject limit{{"symbol", "BTCUSDT"}, {"side", "BUY"},      {"type", "LIMIT"},
                          {"price", "100"},      {"quantity", "0.5"},  {"timeInForce", "GTC"},
                          {"newClientOrderId", "w1"}};

  const QJsonObject placed = frame(spot, 1, "order.place", limit);
  EXPECT_EQ(placed["id"], 1);
  EXPECT_EQ(placed["status"], 200);
  EXPECT_EQ(placed["result"]["clientOrderId"], "w1");
  EXPECT_EQ(frame(spot, 2, "order.place", limit)["error"]["code"], -2010);
  EXPECT_EQ(frame(spot, 3, "order.status", {{"symbol", "BTCUSDT"}, {"origClientOrderId", "w1"}})["result"]["status"],
            "NEW");
  EXPECT_EQ(frame(spot, 4, "order.place", limit, M::Spot, "wrong")["error"]["code"], -1022);
  EXPECT_EQ(frame(spot, 5, "order.modify", limit)["error"]["code"], -1020);  // futures only
  EXPECT_EQ(spot.ask("{oops")["status"], 400);
  const QJsonObject keyless = spot.ask(R"({"id":"x","method":"order.place","params":{"symbol":"BTCUSDT"}})");
  EXPECT_EQ(keyless["error"]["code"], -2014);

  binance_.setSkew(M::UsdtFutures, -1'000);  // our timestamp now reads a second ahead
  QJsonObject ahead = limit;
  ahead.insert("apiKey", "key");
  ahead.insert("timestamp", binance_.serverTime(M::Spot));
  const QJsonObject early = futures.ask(apiFrame("t", "order.place", ahead, "secret"));
  EXPECT_EQ(early["error"]["code"], -1021);
  binance_.setSkew(M::UsdtFutures, 0);

  EXPECT_EQ(frame(futures, "f1", "order.place", limit, M::UsdtFutures)["status"], 200);
  QJsonObject modify{{"symbol", "BTCUSDT"}, {"origClientOrderId", "w1"}, {"side", "BUY"},
                     {"quantity", "0.7"},   {"price", "101"}};
  EXPECT_EQ(frame(futures, "f2", "order.modify", modify, M::UsdtFutures)["result"]["origQty"], "0.7");
  QJsonObject stop{{"algoType", "CONDITIONAL"}, {"symbol", "BTCUSDT"}, {"side", "SELL"},
                   {"type", "STOP_MARKET"},     {"quantity", "0.7"},   {"triggerPrice", "90"}};
  const QJsonObject algo = frame(futures, "f3", "algoOrder.place", stop, M::UsdtFutures);
  EXPECT_EQ(algo["result"]["algoStatus"], "NEW");
  EXPECT_EQ(frame(futures, "f4", "algoOrder.cancel", {{"algoId", algo["result"]["algoId"]}}, M::UsdtFutures)["result"]["msg"],
            "success");
  EXPECT_EQ(count(M::Spot), 1);
  EXPECT_EQ(count(M::UsdtFutures, true), 1);
}

TEST_F(BinanceOrderImitationTest, SocketFaultsLeaveTheBookAsTheyClaim) {
  using F = BinanceOrderFault;
  struct Case {
    const char* name;
    F fault;
    qsizetype orders;
    bool reply, dropped;
  } cases[] = {
      {"dropped after placing", F::placeThenDrop, 1, false, true},
      {"dropped unplaced", F::dropUnplaced, 0, false, true},
      {"silent after placing", F::placeThenSilent, 1, false, false},
      {"silent unplaced", F::silentUnplaced, 0, false, false},
      {"malformed reply", F::placeThenMalformed, 1, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketClient socket;
    ASSERT_TRUE(socket.open(binance_.orderSocketUrl(M::Spot)));
    const QString id = QStringLiteral("c%1").arg(++n);
    const qsizetype before = count(M::Spot);
    binance_.faultNextOrder(c.fault);
    QJsonObject params{{"symbol", "BTCUSDT"}, {"side", "BUY"},      {"type", "LIMIT"}, {"price", "100"},
                       {"quantity", "1"},     {"timeInForce", "GTC"}, {"newClientOrderId", id},
                       {"apiKey", "key"},     {"timestamp", binance_.serverTime(M::Spot)}};
    socket.socket.sendTextMessage(QString::fromUtf8(apiFrame(id, "order.place", params, "secret")));
    // A look-up after the fault: its answer comes after whatever the fault let through.
    if (!c.dropped) {
      const QJsonObject status = frame(socket, "s", "order.status", {{"symbol", "BTCUSDT"}, {"origClientOrderId", id}});
      EXPECT_EQ(status["status"], c.orders == 1 ? 200 : 400);
      EXPECT_EQ(socket.messages.size(), c.reply ? 2 : 1);
      if (c.reply) {
        EXPECT_TRUE(socket.messages[0].toObject().isEmpty());  // not JSON
      }
    } else {
      ASSERT_TRUE(pumpUntil([&] { return socket.disconnects > 0; }));
      EXPECT_TRUE(socket.messages.isEmpty());
    }
    EXPECT_EQ(count(M::Spot) - before, c.orders);
  }

  SocketClient socket;
  ASSERT_TRUE(socket.open(binance_.orderSocketUrl(M::Spot)));
  binance_.faultNextOrder(F::placeThenHold, 2);
  for (const char* id : {"h1", "h2"}) {
    QJsonObject params{{"symbol", "BTCUSDT"}, {"side", "BUY"},        {"type", "LIMIT"}, {"price", "100"},
                       {"quantity", "1"},     {"timeInForce", "GTC"}, {"newClientOrderId", id},
                       {"apiKey", "key"},     {"timestamp", binance_.serverTime(M::Spot)}};
    socket.socket.sendTextMessage(QString::fromUtf8(apiFrame(QString::fromLatin1(id), "order.place", params, "secret")));
  }
  const qsizetype calls = binance_.signedCalls().size();
  ASSERT_TRUE(pumpUntil([&] { return binance_.signedCalls().size() == calls + 2; }))
      << binance_.signedCalls().size() - calls << " " << socket.messages.size();
  EXPECT_TRUE(socket.messages.isEmpty());
  EXPECT_EQ(binance_.releaseHeldReplies(true), 2);
  ASSERT_TRUE(pumpUntil([&] { return socket.messages.size() == 2; }));
  EXPECT_EQ(socket.messages[0]["id"], "h2");
  EXPECT_EQ(socket.messages[1]["id"], "h1");
}

// Switched-off methods, refusals of one action and fills, as the move
// tests meet them.
TEST_F(BinanceOrderImitationTest, RefusesMethodsAndActionsOnDemandAndShowsFills) {
  SocketClient spot, futures;
  ASSERT_TRUE(spot.open(binance_.orderSocketUrl(M::Spot)));
  ASSERT_TRUE(futures.open(binance_.orderSocketUrl(M::UsdtFutures)));
  const QJsonObject limit{{"symbol", "BTCUSDT"}, {"side", "BUY"},     {"type", "LIMIT"},
                          {"price", "100"},      {"quantity", "1"},   {"timeInForce", "GTC"},
                          {"newClientOrderId", "m1"}};
  ASSERT_EQ(frame(futures, "p", "order.place", limit, M::UsdtFutures)["status"], 200);
  const QJsonObject modify{{"symbol", "BTCUSDT"}, {"origClientOrderId", "m1"}, {"side", "BUY"},
                           {"quantity", "1"},     {"price", "101"}};
  binance_.refuseSocketMethod(M::UsdtFutures, "order.modify");
  const QJsonObject unknown = frame(futures, "m", "order.modify", modify, M::UsdtFutures);
  EXPECT_EQ(unknown["status"], 400);
  EXPECT_EQ(unknown["error"]["code"], -1020);
  EXPECT_EQ(binance_.ordersOf(M::UsdtFutures, "key").front().price, "100");
  binance_.refuseSocketMethod(M::UsdtFutures, "order.modify", false);
  EXPECT_EQ(frame(futures, "m2", "order.modify", modify, M::UsdtFutures)["result"]["price"], "101");

  // One refusal, on either road, then the action runs again.
  binance_.refuseNextAction(M::Spot, "order.place", -2010, "Account has insufficient balance for requested action.");
  const QJsonObject refused = frame(spot, "s1", "order.place", limit);
  EXPECT_EQ(refused["error"]["code"], -2010);
  EXPECT_EQ(count(M::Spot), 0);
  binance_.refuseNextAction(M::Spot, "order.place", -1013, "Filter failure: NOTIONAL");
  const Reply rest = order("POST", "/api/v3/order",
                           u"symbol=BTCUSDT&side=BUY&type=LIMIT&timeInForce=GTC&price=100&quantity=1"_qs);
  EXPECT_EQ(rest.status, 400);
  EXPECT_EQ(rest.json()["code"], -1013);
  EXPECT_EQ(frame(spot, "s2", "order.place", limit)["status"], 200);

  // A partial fill shows in what the order queries and lists answer.
  const qint64 id = binance_.ordersOf(M::Spot, "key").front().orderId;
  ASSERT_TRUE(binance_.fillOrder(M::Spot, "key", id, "100", "0.4"));
  const QJsonObject status = frame(spot, "q", "order.status", {{"symbol", "BTCUSDT"}, {"orderId", id}});
  EXPECT_EQ(status["result"]["status"], "PARTIALLY_FILLED");
  EXPECT_EQ(status["result"]["executedQty"].toString().toDouble(), 0.4);
  const qint64 futuresId = binance_.ordersOf(M::UsdtFutures, "key").front().orderId;
  ASSERT_TRUE(binance_.fillOrder(M::UsdtFutures, "key", futuresId, "101", "0.25"));
  const Reply open = order("GET", "/fapi/v1/openOrders", u"symbol=BTCUSDT"_qs);
  EXPECT_EQ(open.json()[0]["executedQty"].toString().toDouble(), 0.25);
}

TEST_F(BinanceOrderImitationTest, RestFaultsLeaveTheBookAsTheyClaim) {
  const QString params = u"symbol=BTCUSDT&side=BUY&type=LIMIT&timeInForce=GTC&price=100&quantity=1&newClientOrderId="_qs;
  binance_.faultNextOrder(BinanceOrderFault::placeThenDrop);
  EXPECT_TRUE(QJsonDocument::fromJson(order("POST", "/api/v3/order", params + "d1").body).isNull());
  EXPECT_EQ(count(M::Spot), 1);

  binance_.faultNextOrder(BinanceOrderFault::placeThenMalformed);
  const Reply malformed = order("POST", "/api/v3/order", params + "d2");
  EXPECT_EQ(malformed.status, 200);
  EXPECT_TRUE(QJsonDocument::fromJson(malformed.body).isNull());
  EXPECT_EQ(count(M::Spot), 2);

  // Held until released: the client would see a slow answer.
  binance_.faultNextOrder(BinanceOrderFault::placeThenSilent);
  QNetworkRequest request(binance_.http().url(u"/fapi/v1/order?"_qs +
                                              signedQuery(params + u"d3&timestamp="_qs + now(M::UsdtFutures), "secret")));
  request.setRawHeader("X-MBX-APIKEY", "key");
  QNetworkReply* slow = manager_.sendCustomRequest(request, "POST");
  ASSERT_TRUE(pumpUntil([&] { return binance_.http().heldCount() == 1; }));
  EXPECT_EQ(count(M::UsdtFutures), 1);
  EXPECT_FALSE(slow->isFinished());
  binance_.http().releaseHeld();
  ASSERT_TRUE(pumpUntil([&] { return slow->isFinished(); }));
  EXPECT_EQ(QJsonDocument::fromJson(slow->readAll())["clientOrderId"], "d3");
  slow->deleteLater();

  struct Case {
    HttpAnswer answer;
    int status;
    QByteArray retryAfter;
  } refusals[] = {
      {BinanceImitation::tooManyRequests(), 429, "60"},
      {BinanceImitation::bannedIp(), 418, "60"},
      {HttpAnswer::of(503), 503, {}},
  };
  for (const Case& c : refusals) {
    binance_.failNext("/api/v3/order", c.answer);
    QNetworkRequest limited(binance_.http().url(u"/api/v3/order?"_qs +
                                                signedQuery(params + u"x&timestamp="_qs + now(M::Spot), "secret")));
    limited.setRawHeader("X-MBX-APIKEY", "key");
    QNetworkReply* reply = manager_.sendCustomRequest(limited, "POST");
    ASSERT_TRUE(pumpUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
    EXPECT_EQ(reply->rawHeader("Retry-After"), c.retryAfter);
    reply->deleteLater();
  }
  EXPECT_EQ(count(M::Spot), 2);
}

}  // namespace
}  // namespace kw::test
