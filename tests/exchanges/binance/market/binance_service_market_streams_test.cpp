#include "exchanges/binance/binance_service.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/market_data/kline_ping_service.h"
#include "services/settings/config_service.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace kw {
namespace {

using test::awaitSync;
using test::BinanceImitation;
using test::BinanceMarket;
using test::pumpUntil;

// The frames of one stream, decoded, as a subscriber sees them.
struct Received {
  Lifetime lifetime;
  ValueList frames;
  bool ended = false;

  void listenTo(const std::shared_ptr<WebSocketFrameStream>& stream) {
    ASSERT_TRUE(stream);
    stream->listen(WebSocketFrameStream::Listener{[this](const WebSocketFrame& frame) {
                                                    frames.push_back(decodeFrameJson(frame).value_or(Value()));
                                                  },
                                                  {},
                                                  [this] { ended = true; }},
                   lifetime);
  }
  // The pushed events ("e"), leaving out the answers to requests.
  QStringList events() const {
    QStringList out;
    for (const Value& frame : frames) {
      const Value data = frame.contains("data") ? frame.value("data") : frame;
      if (data.isList())
        out.append(QStringLiteral("list of ") + data.at(0).value("e").toString());
      else if (data.contains("e"))
        out.append(data.value("e").toString());
    }
    return out;
  }
};

// The imitation's sockets behind the exchange table; the service and the
// socket client in the registry, so closing the registry closes them.
class BinanceMarketStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &test::putIsolatedHttpService();
    auto& registry = ServiceRegistry::instance();
    config = &registry.put(std::make_unique<ConfigService>());
    ws = &registry.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    service = &registry.put(std::make_unique<BinanceService>());
    awaitSync(http->init());
    env.emplace(binance.endpointEnvironment());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    test::pumpPending();
    env.reset();
  }

  // The text frames the imitation received on a connection.
  QStringList sentOn(int connection) {
    QStringList out;
    for (const QByteArray& text : binance.sockets().texts(connection)) out.append(QString::fromUtf8(text));
    return out;
  }
  QString openingPath(int connection) {
    const QUrl url = binance.sockets().openingRequest(connection).url();
    return url.path() + (url.hasQuery() ? QStringLiteral("?") + url.query() : QString());
  }

  ScopedManualTime time;
  BinanceImitation binance;
  std::optional<test::ScopedEnv> env;
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  WebSocketService* ws = nullptr;
  BinanceService* service = nullptr;
};

TEST_F(BinanceMarketStreamsTest, FramesKeepMethodParamsIdOrderAndLowerCaseTheSymbol) {
  const struct {
    Value frame;
    const char* json;
  } cases[] = {
      {service->buildKlineSubscribe("15m", "7", "BTCUSDT"),
       R"({"method":"SUBSCRIBE","params":["btcusdt@kline_15m"],"id":"7"})"},
      {service->buildKlineUnsubscribe("1M", "8", "EthUsdt"),
       R"({"method":"UNSUBSCRIBE","params":["ethusdt@kline_1M"],"id":"8"})"},
      {service->buildAggTradeSubscribe("9", "BTCUSDT"),
       R"({"method":"SUBSCRIBE","params":["btcusdt@aggTrade"],"id":"9"})"},
      {service->buildAggTradeUnsubscribe("10", "BTCUSDT"),
       R"({"method":"UNSUBSCRIBE","params":["btcusdt@aggTrade"],"id":"10"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::writeText(c.frame), c.json);
}

TEST_F(BinanceMarketStreamsTest, TickerSocketsCarryTheTickerArraysAndClose) {
  using Connect = std::function<QCoro::Task<void>(BinanceService&)>;
  using Stream = std::function<std::shared_ptr<WebSocketFrameStream>(BinanceService&)>;
  const struct {
    const char* name;
    Connect connect;
    Stream stream;
    Connect close;
    BinanceMarket market;
    const char* path;
    const char* event;
  } cases[] = {
      {"spot", [](BinanceService& s) { return s.connectMarketWs(); },
       [](BinanceService& s) { return s.marketStream(); }, [](BinanceService& s) { return s.closeSpotWs(); },
       BinanceMarket::Spot, "/ws/!miniTicker@arr", "list of 24hrMiniTicker"},
      {"futures", [](BinanceService& s) { return s.connectFuturesWs(); },
       [](BinanceService& s) { return s.futuresStream(); }, [](BinanceService& s) { return s.closeFuturesWs(); },
       BinanceMarket::UsdtFutures, "/market/stream?streams=!ticker@arr", "list of 24hrTicker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    binance.setTickers(c.market, {{"BTCUSDT", "37000", "36000", "37100", "35900", "10", "370000"}});
    EXPECT_EQ(c.stream(*service), nullptr);
    awaitSync(c.connect(*service));
    const int connection = binance.sockets().connectionCount() - 1;
    EXPECT_EQ(openingPath(connection), c.path);
    Received received;
    received.listenTo(c.stream(*service));
    EXPECT_EQ(binance.pushTickers(c.market), 1);
    ASSERT_TRUE(pumpUntil([&] { return !received.frames.empty(); }));
    EXPECT_EQ(received.events(), QStringList{c.event});

    awaitSync(c.close(*service));
    EXPECT_EQ(c.stream(*service), nullptr);
    EXPECT_TRUE(received.ended);
    EXPECT_TRUE(pumpUntil([&] { return binance.sockets().openCount() == 0; }));
  }
}

TEST_F(BinanceMarketStreamsTest, CandleSocketsTakeSubscribeFramesAndDeliverThePushes) {
  using Connect = std::function<QCoro::Task<void>(BinanceService&, TradePlatformService::OnConnected)>;
  using Stream = std::function<std::shared_ptr<WebSocketFrameStream>(BinanceService&)>;
  using Send = std::function<QCoro::Task<void>(BinanceService&, Value)>;
  using Close = std::function<QCoro::Task<void>(BinanceService&)>;
  const struct {
    const char* marketType;
    Connect connect;
    Stream stream;
    Send send;
    Close close;
    BinanceMarket market;
    const char* path;
  } cases[] = {
      {"Spot", [](BinanceService& s, auto onConnected) { return s.connectKlineWs(onConnected); },
       [](BinanceService& s) { return s.kLineStream(); }, [](BinanceService& s, Value v) { return s.sendKline(v); },
       [](BinanceService& s) { return s.closeKlineWs(); }, BinanceMarket::Spot, "/ws"},
      {"Futures", [](BinanceService& s, auto onConnected) { return s.connectFuturesKlineWs(onConnected); },
       [](BinanceService& s) { return s.futuresKlineStream(); },
       [](BinanceService& s, Value v) { return s.sendFuturesKline(v); },
       [](BinanceService& s) { return s.closeFuturesKlineWs(); }, BinanceMarket::UsdtFutures, "/market/ws"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marketType);
    int connectedRuns = 0;
    awaitSync(c.connect(*service, [&]() -> QCoro::Task<void> {
      ++connectedRuns;
      co_return;
    }));
    EXPECT_EQ(connectedRuns, 1);
    const int connection = binance.sockets().connectionCount() - 1;
    EXPECT_EQ(openingPath(connection), c.path);
    Received received;
    received.listenTo(c.stream(*service));

    awaitSync(c.send(*service, service->buildKlineSubscribe("1m", "1", "BTCUSDT")));
    awaitSync(c.send(*service, service->buildAggTradeSubscribe("2", "BTCUSDT")));
    awaitSync(service->depthSubscribe("USDT", "BTCUSDT", c.marketType));
    const QStringList streams{"btcusdt@kline_1m", "btcusdt@aggTrade", "btcusdt@depth"};
    ASSERT_TRUE(pumpUntil([&] { return binance.subscriptions(connection) == streams; }))
        << binance.subscriptions(connection).join(' ').toStdString();

    EXPECT_EQ(binance.pushKline(c.market, "BTCUSDT", "1m", {1'700'000'040'000, "1", "2", "0.5", "1.5", "3"}), 1);
    EXPECT_EQ(binance.pushAggTrade(c.market, "BTCUSDT", {7, "1.5", "0.1", 1'700'000'040'100}), 1);
    EXPECT_EQ(binance.pushDepthUpdate(c.market, "BTCUSDT", 10, 12, {{"1.4", "2"}}, {}), 1);
    const QStringList events{"kline", "aggTrade", "depthUpdate"};
    ASSERT_TRUE(pumpUntil([&] { return received.events() == events; })) << received.events().join(' ').toStdString();

    awaitSync(c.close(*service));
    EXPECT_EQ(c.stream(*service), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return binance.sockets().openCount() == 0; }));
  }
}

TEST_F(BinanceMarketStreamsTest, DepthFramesNumberOnAcrossSubscribeAndUnsubscribeAndGoByMarketType) {
  awaitSync(service->connectKlineWs({}));
  awaitSync(service->connectFuturesKlineWs({}));
  awaitSync(service->depthSubscribe("USDT", "BTCUSDT", "Spot"));
  awaitSync(service->depthUnsubscribe("USDT", "BTCUSDT", "Spot"));
  // The settlement kind plays no part; any market type but "Spot" is futures.
  awaitSync(service->depthSubscribe("BTC", "EthUsdt", "Futures"));
  ASSERT_TRUE(pumpUntil([&] { return sentOn(0).size() == 2 && sentOn(1).size() == 1; }));
  EXPECT_EQ(sentOn(0), QStringList({R"({"method":"SUBSCRIBE","params":["btcusdt@depth"],"id":"1"})",
                                    R"({"method":"UNSUBSCRIBE","params":["btcusdt@depth"],"id":"2"})"}));
  EXPECT_EQ(sentOn(1), QStringList{R"({"method":"SUBSCRIBE","params":["ethusdt@depth"],"id":"3"})"});
  EXPECT_TRUE(binance.subscriptions(0).isEmpty());
  EXPECT_EQ(binance.subscriptions(1), QStringList{"ethusdt@depth"});
}

TEST_F(BinanceMarketStreamsTest, SendsWithoutTheirSocketSendNothing) {
  awaitSync(service->sendKline(service->buildKlineSubscribe("1m", "1", "BTCUSDT")));
  awaitSync(service->sendFuturesKline(service->buildKlineSubscribe("1m", "1", "BTCUSDT")));
  awaitSync(service->depthSubscribe("USDT", "BTCUSDT", "Futures"));
  test::pumpPending();
  EXPECT_EQ(binance.sockets().connectionCount(), 0);
  EXPECT_EQ(service->kLineStream(), nullptr);
}

TEST_F(BinanceMarketStreamsTest, OnCloseEndsTheTickerSocketsAndLeavesTheCandleSockets) {
  awaitSync(service->connectMarketWs());
  awaitSync(service->connectFuturesWs());
  awaitSync(service->connectKlineWs({}));
  awaitSync(service->connectFuturesKlineWs({}));
  ASSERT_TRUE(pumpUntil([&] { return binance.sockets().openCount() == 4; }));

  ServiceRegistry::instance().remove<BinanceService>();
  EXPECT_EQ(ws->stream(BinanceService::kSpotMarketWsKey), nullptr);
  EXPECT_EQ(ws->stream(BinanceService::kFuturesMarketWsKey), nullptr);
  EXPECT_TRUE(ws->isConnected(BinanceService::kSpotKlineWsKey));
  EXPECT_TRUE(ws->isConnected(BinanceService::kFuturesKlineWsKey));
  EXPECT_TRUE(pumpUntil([&] { return binance.sockets().openCount() == 2; }));
}

TEST_F(BinanceMarketStreamsTest, LatencyMeterIsAnsweredOnTheFuturesCandleSocket) {
  auto& ping = ServiceRegistry::instance().put(std::make_unique<KlinePingService>());
  config->defaultDataSource().set("Binance");
  config->marketMode().set("Futures");
  awaitSync(service->connectFuturesKlineWs({}));
  awaitSync(ping.init());
  ASSERT_TRUE(pumpUntil([&] { return ping.latency().current().has_value(); }));
  EXPECT_EQ(ping.latency().current(), 0);  // manual time stands still
  EXPECT_EQ(sentOn(0), QStringList{R"({"id":"1","method":"LIST_SUBSCRIPTIONS"})"});
}

}  // namespace
}  // namespace kw
