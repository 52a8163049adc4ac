#include "exchanges/bybit/market/bybit_market_rules.h"
#include "exchanges/bybit/bybit_rest_test.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/market_data/kline_ping_service.h"
#include "services/transport/web_socket_service.h"

#include <functional>
#include <memory>

namespace kw {
namespace {

using test::BybitCategory;
using test::BybitTicker;
using test::pumpUntil;

Value catalogRow(const QString& symbol, const char* type, const char* platform = "ByBit", const char* mode = "") {
  return Value::object({{QStringLiteral("platform"), platform},
                        {QStringLiteral("symbol"), symbol},
                        {QStringLiteral("type"), type},
                        {QStringLiteral("mode"), mode}});
}

QList<BybitTicker> tickersNamed(const QString& stem, const QString& quote, int count) {
  QList<BybitTicker> rows;
  for (int i = 0; i < count; ++i) rows.append({stem + QString::number(i) + quote, "1", "", "", "", "", "", ""});
  return rows;
}

// The sockets of the service against the imitation; the socket client in
// the registry, so closing the registry closes them.
class BybitMarketStreamsTest : public test::BybitRestTest {
 protected:
  void SetUp() override {
    BybitRestTest::SetUp();
    auto& registry = ServiceRegistry::instance();
    ws = &registry.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    service = &registry.put(std::make_unique<ByBitService>());
  }

  // Lets a connect run to its end over loopback I/O and manual time, moving
  // time only while nothing is on the wire.
  void connect(QCoro::Task<void> task) {
    auto pending = test::launch(std::move(task));
    test::runToEnd(pending, time, *http, 10);
    test::resultOf(pending);
    // The last frame is written; let it land.
    test::pumpPending();
  }
  // The subscribe frames of a connection: their "args" sizes and the time
  // each arrived, relative to the first.
  QList<std::pair<qsizetype, qint64>> subscribeFrames(int connection) const {
    QList<std::pair<qsizetype, qint64>> out;
    for (const test::BybitSentFrame& frame : bybit.sentFrames()) {
      if (frame.connection != connection) continue;
      const Value sent = json::parseText(QString::fromUtf8(frame.text)).value;
      if (sent.value(QStringLiteral("op")) != Value(QStringLiteral("subscribe"))) continue;
      out.append({sent.value(QStringLiteral("args")).size(), frame.atMs});
    }
    const qint64 first = out.isEmpty() ? 0 : out.first().second;
    for (auto& entry : out) entry.second -= first;
    return out;
  }
  QString openingPath(int connection) { return bybit.sockets().openingRequest(connection).url().path(); }

  WebSocketService* ws = nullptr;
  ByBitService* service = nullptr;
};

TEST_F(BybitMarketStreamsTest, CommonFramesNameBybitTopics) {
  const struct {
    Value frame;
    const char* json;
  } cases[] = {
      {service->buildKlineSubscribe("1h", "7", "BTCUSDT"),
       R"({"method":"SUBSCRIBE","params":["kline.60.BTCUSDT"],"id":"7"})"},
      {service->buildKlineUnsubscribe("1d", "8", " btcusdt "),
       R"({"method":"UNSUBSCRIBE","params":["kline.D.BTCUSDT"],"id":"8"})"},
      {service->buildKlineSubscribe("1M", "9", "ETHUSDT"),
       R"({"method":"SUBSCRIBE","params":["kline.M.ETHUSDT"],"id":"9"})"},
      {service->buildKlineSubscribe("1m", "9", "ETHUSDT"),
       R"({"method":"SUBSCRIBE","params":["kline.1.ETHUSDT"],"id":"9"})"},
      {service->buildAggTradeSubscribe("10", "btcusdt"),
       R"({"method":"SUBSCRIBE","params":["publicTrade.BTCUSDT"],"id":"10"})"},
      {service->buildAggTradeUnsubscribe("11", "BTCUSDT"),
       R"({"method":"UNSUBSCRIBE","params":["publicTrade.BTCUSDT"],"id":"11"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::writeText(c.frame), c.json);
  EXPECT_EQ(service->futuresStream(), nullptr);
  EXPECT_EQ(service->futuresKlineStream(), nullptr);
}

TEST_F(BybitMarketStreamsTest, SpotTickersGoInTensEightyMillisecondsApartAndAgainAfterAReconnect) {
  bybit.setTickers(BybitCategory::Spot, tickersNamed("C", "USDT", 25));
  std::vector<Value> catalog{catalogRow(" c0usdt ", "SPOT"), catalogRow("OTHERUSDT", "SPOT", "Binance"),
                             catalogRow("FUTUSDT", "FUTURES")};
  for (int i = 0; i < 25; ++i) catalog.push_back(catalogRow(QStringLiteral("C%1USDT").arg(i), " spot "));
  config->spotSymbolCatalog().assign(catalog);

  connect(service->connectMarketWs());
  EXPECT_EQ(openingPath(0), "/v5/public/spot");
  EXPECT_EQ(subscribeFrames(0), (QList<std::pair<qsizetype, qint64>>{{10, 0}, {10, 80}, {5, 160}}));
  EXPECT_EQ(bybit.subscriptions(0).size(), 25);
  EXPECT_EQ(bybit.subscriptions(0).first(), "tickers.C0USDT");
  EXPECT_TRUE(bybit.http().requestsTo("/v5/market/tickers").isEmpty()) << "the catalog names the symbols";

  ASSERT_EQ(bybit.dropSockets(BybitCategory::Spot, false), 1);
  ASSERT_TRUE(settle([&] { return bybit.subscriptions(1).size() == 25; }));
  EXPECT_EQ(openingPath(1), "/v5/public/spot");
  EXPECT_EQ(subscribeFrames(1).size(), 3);
}

// The futures ticker socket serves one category: the linear one, or the
// inverse one while the futures chart list is all coin-margined.
TEST_F(BybitMarketStreamsTest, FuturesTickersGoInFiftiesOnlyOnTheSocketOfTheirCategory) {
  bybit.setTickers(BybitCategory::Linear, tickersNamed("L", "USDT", 60));
  bybit.setTickers(BybitCategory::Inverse, tickersNamed("I", "USD", 3));
  const struct {
    const char* name;
    std::vector<Value> chartList;
    const char* path;
    const char* category;
    QList<qsizetype> frames;
  } cases[] = {
      {"no chart list", {}, "/v5/public/linear", "category=linear", {50, 10}},
      {"one USDT among COIN",
       {Value::object({{"symbol", "BTCUSD"}, {"mode", "COIN"}}),
        Value::object({{"symbol", "BTCUSDT"}, {"mode", "USDT"}})},
       "/v5/public/linear",
       "category=linear",
       {50, 10}},
      {"all COIN",
       {Value::object({{"symbol", "BTCUSD"}, {"mode", "coin"}})},
       "/v5/public/inverse",
       "category=inverse",
       {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bybit.http().clearRequests();
    config->futuresChartSymbols().assign(c.chartList);
    connect(service->connectFuturesWs());
    const int connection = bybit.sockets().connectionCount() - 1;
    EXPECT_EQ(openingPath(connection), c.path);
    QList<qsizetype> sizes;
    for (const auto& [size, at] : subscribeFrames(connection)) sizes.append(size);
    EXPECT_EQ(sizes, c.frames);
    ASSERT_EQ(bybit.http().requestsTo("/v5/market/tickers").size(), 1);
    EXPECT_EQ(bybit.http().requestsTo("/v5/market/tickers")[0].query.toString(), c.category);
    EXPECT_TRUE(bybit.refusedTopics().isEmpty()) << bybit.refusedTopics().join(u' ').toStdString();
    connect(service->closeFuturesWs());
    EXPECT_EQ(service->futuresStream(), nullptr);
  }
  // The imitation refuses, as Bybit does, a topic of the other category.
  connect(service->connectFuturesWs());
  auto sending = test::launch(ws->send(ByBitService::kFuturesMarketWsKey, bybit::subscribeFrame({"tickers.L0USDT"})));
  ASSERT_TRUE(settle([&] { return !bybit.refusedTopics().isEmpty(); }));
  EXPECT_EQ(bybit.refusedTopics(), QStringList{"tickers.L0USDT"});
}

TEST_F(BybitMarketStreamsTest, FuturesCatalogRowsOfTheOtherMarginFamilyStayOffTheSocket) {
  bybit.setTickers(BybitCategory::Linear,
                   {{"BTCUSDT", "1", "", "", "", "", "", ""}, {"ETHPERP", "1", "", "", "", "", "", ""}});
  config->futuresSymbolCatalog().assign({catalogRow("BTCUSDT", "FUTURES", "ByBit", "USDT"),
                                         catalogRow("BTCUSD", "FUTURES", "ByBit", "COIN"),
                                         catalogRow("ETHUSD", "FUTURES"), catalogRow("ETHPERP", "FUTURES")});
  connect(service->connectFuturesWs());
  EXPECT_EQ(bybit.subscriptions(0), (QStringList{"tickers.BTCUSDT", "tickers.ETHPERP"}));
  EXPECT_TRUE(bybit.http().requestsTo("/v5/market/tickers").isEmpty());
}

TEST_F(BybitMarketStreamsTest, CandleSocketsTakeRewrittenFramesAndDeliverThePushes) {
  using Connect = std::function<QCoro::Task<void>(ByBitService&)>;
  using Stream = std::function<std::shared_ptr<WebSocketFrameStream>(ByBitService&)>;
  using Send = std::function<QCoro::Task<void>(ByBitService&, Value)>;
  using Close = std::function<QCoro::Task<void>(ByBitService&)>;
  const struct {
    const char* marketType;
    Connect connect;
    Stream stream;
    Send send;
    Close close;
    BybitCategory category;
    const char* path;
  } cases[] = {
      {"Spot", [](ByBitService& s) { return s.connectKlineWs({}); }, [](ByBitService& s) { return s.kLineStream(); },
       [](ByBitService& s, Value v) { return s.sendKline(v); }, [](ByBitService& s) { return s.closeKlineWs(); },
       BybitCategory::Spot, "/v5/public/spot"},
      {"Futures", [](ByBitService& s) { return s.connectFuturesKlineWs({}); },
       [](ByBitService& s) { return s.futuresKlineStream(); },
       [](ByBitService& s, Value v) { return s.sendFuturesKline(v); },
       [](ByBitService& s) { return s.closeFuturesKlineWs(); }, BybitCategory::Linear, "/v5/public/linear"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marketType);
    bybit.setBook(c.category, "BTCUSDT", {1, {}, {}});
    connect(c.connect(*service));
    const int connection = bybit.sockets().connectionCount() - 1;
    EXPECT_EQ(openingPath(connection), c.path);
    QStringList topics;
    Lifetime listening;
    c.stream(*service)->listen(
        [&](const WebSocketFrame& frame) {
          const Value pushed = decodeFrameJson(frame).value_or(Value());
          if (pushed.contains(QStringLiteral("topic"))) topics.append(pushed.value(QStringLiteral("topic")).toString());
        },
        listening);

    Value both = service->buildKlineSubscribe("1m", "5", "BTCUSDT");
    both.member(QStringLiteral("params")).mutableList().push_back(Value(QStringLiteral("publicTrade.BTCUSDT")));
    connect(c.send(*service, both));
    connect(service->depthSubscribe("USDT", "BTCUSDT", c.marketType));
    ASSERT_TRUE(settle([&] { return bybit.subscriptions(connection).size() == 3; }));
    EXPECT_EQ(bybit.subscriptions(connection),
              (QStringList{"kline.1.BTCUSDT", "publicTrade.BTCUSDT", "orderbook.50.BTCUSDT"}));
    QStringList sent;
    for (const QByteArray& text : bybit.sockets().texts(connection)) sent.append(QString::fromUtf8(text));
    EXPECT_EQ(sent, (QStringList{R"({"op":"subscribe","args":["kline.1.BTCUSDT","publicTrade.BTCUSDT"],"req_id":"5"})",
                                 R"({"op":"subscribe","args":["orderbook.50.BTCUSDT"]})"}));

    EXPECT_EQ(bybit.pushKline(c.category, "BTCUSDT", "1", {1'700'000'040'000, "1", "2", "0.5", "1.5", "3"}), 1);
    EXPECT_EQ(bybit.pushTrade(c.category, "BTCUSDT", {1'700'000'040'100, "Buy", "0.1", "1.5"}), 1);
    EXPECT_EQ(bybit.pushBook(c.category, "BTCUSDT", 2, {{"1.4", "2"}}, {}), 1);
    const QStringList expected{"kline.1.BTCUSDT", "publicTrade.BTCUSDT", "orderbook.50.BTCUSDT"};
    ASSERT_TRUE(pumpUntil([&] { return topics == expected; })) << topics.join(' ').toStdString();

    connect(service->depthUnsubscribe("USDT", "BTCUSDT", c.marketType));
    ASSERT_TRUE(settle([&] { return bybit.subscriptions(connection).size() == 2; }));
    connect(c.close(*service));
    EXPECT_EQ(c.stream(*service), nullptr);
  }
}

TEST_F(BybitMarketStreamsTest, SendsWithoutTheirSocketSendNothing) {
  connect(service->sendKline(service->buildKlineSubscribe("1m", "1", "BTCUSDT")));
  connect(service->sendFuturesKline(service->buildKlineSubscribe("1m", "1", "BTCUSDT")));
  connect(service->depthSubscribe("USDT", "BTCUSDT", "Futures"));
  test::pumpPending();
  EXPECT_EQ(bybit.sockets().connectionCount(), 0);
}

TEST_F(BybitMarketStreamsTest, TheLatencyMetersPingIsAnsweredOnTheCandleSocket) {
  auto& ping = ServiceRegistry::instance().put(std::make_unique<KlinePingService>());
  config->defaultDataSource().set("ByBit");
  config->marketMode().set("Futures");
  connect(service->connectFuturesKlineWs({}));
  test::awaitSync(ping.init());
  ASSERT_TRUE(pumpUntil([&] { return ping.latency().current().has_value(); }));
  EXPECT_EQ(ping.latency().current(), 0);  // manual time stands still
  EXPECT_EQ(bybit.sockets().texts(0), QList<QByteArray>{R"({"op":"ping","req_id":"1"})"});
}

}  // namespace
}  // namespace kw
