#include "common/utils/utility_service_bridge.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/bybit/bybit_service.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "services/market_data/stream_service.h"
#include "services/market_data/web_socket_stream_service.h"
#include "services/platform/landed_exchanges.h"
#include "services/settings/config_service.h"
#include "services/switching/trade_platform_bindings.h"
#include "services/transport/http_service.h"
#include "services/transport/http_test_support.h"
#include "services/transport/web_socket_service.h"
#include "support/await_sync.h"
#include "support/bybit/bybit_imitation.h"
#include "support/fixtures.h"
#include "support/loopback.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kw {
namespace {

using test::BybitCategory;
using test::pumpUntil;

constexpr qint64 kOpen = 1'700'000'040'000;

// The hub over the real ByBitService and WebSocketService with Bybit as the
// data source, the exchange table pointed at the Bybit imitation.
class HubOnBybitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::installLandedExchanges();
    http = &test::putIsolatedHttpService();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    r.put(std::make_unique<BinanceService>());
    r.put(std::make_unique<ByBitService>());
    stream = &r.put(std::make_unique<StreamService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    installTradePlatformBindings();
    test::awaitSync(http->init());
    env.emplace(bybit.endpointEnvironment());
    config->defaultDataSource().set(QStringLiteral("ByBit"));
    for (BybitCategory c : {BybitCategory::Spot, BybitCategory::Linear}) {
      bybit.setTickers(c, {{"BTCUSDT", "37000", "37100", "36000", "36500", "0.0137", "10", "370000"},
                           {"ETHUSDT", "2000", "2100", "1900", "1950", "0.02", "100", "200000"}});
    }
    bybit.setTickers(BybitCategory::Inverse, {{"BTCUSD", "36990", "37000", "36000", "37000", "-0.001", "7", "0.2"}});
    hub->klinePayloadStream().listen([this](const KlinePayload& p) { candles.push_back(p); }, listeners);
    hub->aggTradeStream().listen([this](const AggTradePayload& t) { trades.push_back(t); }, listeners);
    hub->depthStream().listen([this](const DepthPayload& d) { depths.push_back(d); }, listeners);
    config->symbolListReady().set(true);
    starting = test::launch(hub->initInBackground());
  }
  void TearDown() override {
    listeners.release();
    ServiceRegistry::instance().reset();
    test::pumpPending();
    env.reset();
    UtilityServiceBridge::reset();
  }

  // Loopback I/O lands; manual time moves by stepMs only once nothing is on
  // the wire, at most 300 times.
  bool settle(const std::function<bool()>& done, qint64 stepMs = 20) {
    return test::settleOnManualTime(*time, done, stepMs, 300, [&] { return http->requestsInFlight() > 0; });
  }
  void subscribe(const char* symbol, const char* interval) {
    auto done = test::launch(hub->subscribeKline(QString::fromLatin1(symbol), QString::fromLatin1(interval)));
    ASSERT_TRUE(settle([&] { return done->done; }));
    ASSERT_FALSE(done->error);
  }
  // Pushes through the imitation and waits until the frame is in on the
  // stream (a candle or ticker socket of the service); settle() then lets
  // the hub's flush deliver it.
  bool arrives(const std::shared_ptr<WebSocketFrameStream>& socket, const std::function<int()>& push) {
    if (!socket) return false;
    int frames = 0;
    Lifetime counting;
    socket->listen([&](const WebSocketFrame&) { ++frames; }, counting);
    if (push() < 1) return false;
    return pumpUntil([&] { return frames > 0; });
  }
  std::shared_ptr<WebSocketFrameStream> candleSocket() {
    ByBitService& service = ByBitService::to();
    return config->marketMode().current() == QLatin1String("Spot") ? service.kLineStream()
                                                                   : service.futuresKlineStream();
  }

  // Whether an open socket of the category, opened after `after`, holds
  // exactly these topics (the ticker and candle sockets of a market share
  // one endpoint).
  bool subscribedTo(BybitCategory category, const QStringList& topics, int after = -1) {
    return settle([&] {
      for (int i = after + 1; i < bybit.sockets().connectionCount(); ++i)
        if (bybit.isOpen(i) && bybit.categoryOf(i) == category && bybit.subscriptions(i) == topics) return true;
      return false;
    });
  }
  QStringList latestTopics(BybitCategory category) const {
    return bybit.subscriptions(bybit.latestConnection(category));
  }
  // What each socket of the imitation was sent, for a failure's message.
  std::string sentLog() {
    QStringList out;
    for (int i = 0; i < bybit.sockets().connectionCount(); ++i) {
      out << QString::number(i) + u' ' + bybit.sockets().openingRequest(i).url().path();
      for (const QByteArray& text : bybit.sockets().texts(i)) out << QStringLiteral("  ") + QString::fromUtf8(text);
    }
    return out.join(u'\n').toStdString();
  }
  ScopedManualTime time;
  test::BybitImitation bybit;
  std::optional<test::ScopedEnv> env;
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  StreamService* stream = nullptr;
  WebSocketStreamService* hub = nullptr;
  std::vector<KlinePayload> candles;
  std::vector<AggTradePayload> trades;
  std::vector<DepthPayload> depths;
  Lifetime listeners;
  std::shared_ptr<test::Pending<void>> starting;
};

TEST_F(HubOnBybitTest, CandlesAndTradesOfEachCategoryReachTheStreams) {
  const struct {
    const char* marketMode;
    std::vector<Value> chartList;
    BybitCategory category;
    const char* symbol;
    const char* path;
    std::optional<QString> quote;
  } cases[] = {
      {"Futures", {}, BybitCategory::Linear, "BTCUSDT", "/v5/public/linear", "USDT"},
      {"Spot", {}, BybitCategory::Spot, "BTCUSDT", "/v5/public/spot", std::nullopt},
      {"Futures",
       {Value::object({{QStringLiteral("symbol"), "BTCUSD"}, {QStringLiteral("mode"), "COIN"}})},
       BybitCategory::Inverse,
       "BTCUSD",
       "/v5/public/inverse",
       "COIN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    candles.clear();
    trades.clear();
    config->futuresChartSymbols().assign(c.chartList);
    config->marketMode().set(QString::fromLatin1(c.marketMode));
    test::pumpPending();
    subscribe(c.symbol, "1m");
    const QString symbol = QString::fromLatin1(c.symbol);
    ASSERT_TRUE(subscribedTo(c.category, {"kline.1." + symbol, "publicTrade." + symbol})) << sentLog();
    ASSERT_TRUE(arrives(candleSocket(), [&] {
      return bybit.pushKline(c.category, symbol, "1", {kOpen, "1", "2", "0.5", "1.5", "3"});
    }));
    ASSERT_TRUE(arrives(candleSocket(), [&] {
      return bybit.pushTrade(c.category, symbol, {kOpen + 100, "Sell", "0.1", "1.5"});
    }));
    ASSERT_TRUE(settle([&] { return !candles.empty() && !trades.empty(); }));
    EXPECT_EQ(candles[0], (KlinePayload{symbol, "1m", KLineEntity{1, 2, 0.5, 1.5, 3, kOpen}, "ByBit"}));
    EXPECT_EQ(trades[0], (AggTradePayload{symbol, c.quote, 1.5, 0.1, kOpen + 100, true}));
    auto unsubscribing = test::launch(hub->unsubscribeKline(symbol, QStringLiteral("1m")));
    ASSERT_TRUE(settle([&] { return unsubscribing->done && latestTopics(c.category).isEmpty(); }))
        << latestTopics(c.category).join(u' ').toStdString();
  }
}

TEST_F(HubOnBybitTest, BookSnapshotsAndDeltasReachTheDepthStream) {
  bybit.setBook(BybitCategory::Linear, "BTCUSDT", {10, {{"100", "1"}}, {{"101", "1"}}});
  subscribe("BTCUSDT", "1m");
  ByBitService& service = ByBitService::to();
  auto subscribing = test::launch(service.depthSubscribe("USDT", "BTCUSDT", "Futures"));
  ASSERT_TRUE(subscribedTo(BybitCategory::Linear, {"kline.1.BTCUSDT", "publicTrade.BTCUSDT", "orderbook.50.BTCUSDT"}));
  ASSERT_TRUE(arrives(candleSocket(), [&] {
    return bybit.pushBook(BybitCategory::Linear, "BTCUSDT", 11, {{"100", "2"}}, {{"101", "3"}});
  }));
  ASSERT_TRUE(settle([&] { return depths.size() == 1; })) << sentLog();
  ASSERT_TRUE(arrives(candleSocket(), [&] {
    return bybit.pushBook(BybitCategory::Linear, "BTCUSDT", 12, {{"100", "0"}}, {});
  }));
  ASSERT_TRUE(settle([&] { return depths.size() == 2; })) << sentLog();
  EXPECT_TRUE(depths[0].snapshot);
  EXPECT_FALSE(depths[1].snapshot);
  EXPECT_EQ(depths[1].updateId, 12);
  EXPECT_EQ(depths[1].sequence, DepthUpdateSequence::bybit);
  EXPECT_EQ(depths[1].symbol, "BTCUSDT");
}

TEST_F(HubOnBybitTest, ADroppedCandleSocketComesBackWithItsSubscriptions) {
  subscribe("BTCUSDT", "15m");
  subscribe("ETHUSDT", "1h");
  const QStringList topics{"kline.15.BTCUSDT", "publicTrade.BTCUSDT", "kline.60.ETHUSDT", "publicTrade.ETHUSDT"};
  ASSERT_TRUE(subscribedTo(BybitCategory::Linear, topics))
      << latestTopics(BybitCategory::Linear).join(u' ').toStdString();
  for (bool withCloseFrame : {false, true}) {
    SCOPED_TRACE(withCloseFrame);
    const int before = bybit.sockets().connectionCount() - 1;
    ASSERT_GE(bybit.dropSockets(BybitCategory::Linear, withCloseFrame), 1);
    EXPECT_TRUE(subscribedTo(BybitCategory::Linear, topics, before)) << sentLog();
  }
  EXPECT_TRUE(hub->klineStreamReady());
}

TEST_F(HubOnBybitTest, TickersReachTheMarketListAndComeBackAfterADrop) {
  const QStringList topics{"tickers.BTCUSDT", "tickers.ETHUSDT"};
  ASSERT_TRUE(subscribedTo(BybitCategory::Linear, topics)) << sentLog();
  const auto tickerSocket = [] { return ByBitService::to().futuresStream(); };
  ASSERT_TRUE(arrives(tickerSocket(), [&] {
    return bybit.pushTicker(BybitCategory::Linear,
                            {"BTCUSDT", "65000.5", "66000", "63000", "64000", "0.015", "12.5", "812500"});
  }));
  ASSERT_TRUE(settle([&] { return !stream->marketData().empty(); }, 100));
  // A delta carries only what changed; the row keeps the rest.
  ASSERT_TRUE(arrives(tickerSocket(), [&] {
    return bybit.pushTicker(BybitCategory::Linear, {"BTCUSDT", "65001", "", "", "", "", "", ""});
  }));
  ASSERT_TRUE(settle([&] { return stream->marketData().at(0).latestPrice == 65001; }, 100));
  EXPECT_EQ(stream->marketData().at(0).symbol, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(stream->marketData().at(0).latestPrice, 65001);
  EXPECT_EQ(stream->marketData().at(0).highPrice, 66000);

  const int before = bybit.sockets().connectionCount() - 1;
  ASSERT_EQ(bybit.dropSockets(BybitCategory::Linear, false), 2);
  EXPECT_TRUE(subscribedTo(BybitCategory::Linear, topics, before)) << sentLog();
}

TEST_F(HubOnBybitTest, AMarketModeSwitchMovesTheSocketsToSpot) {
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo(BybitCategory::Linear, {"kline.1.BTCUSDT", "publicTrade.BTCUSDT"}));
  const int connections = bybit.sockets().connectionCount();
  config->marketMode().set(QStringLiteral("Spot"));
  ASSERT_TRUE(settle([&] { return bybit.sockets().connectionCount() >= connections + 2; }));
  QStringList paths;
  for (int i = connections; i < bybit.sockets().connectionCount(); ++i)
    paths << bybit.sockets().openingRequest(i).url().path();
  EXPECT_EQ(paths, (QStringList{"/v5/public/spot", "/v5/public/spot"})) << paths.join(u' ').toStdString();
  EXPECT_TRUE(settle([&] { return latestTopics(BybitCategory::Spot).size() == 2 || hub->klineStreamReady(); }));
}

TEST_F(HubOnBybitTest, MalformedPushesLeaveTheCandleSocketServing) {
  subscribe("BTCUSDT", "1m");
  ASSERT_TRUE(subscribedTo(BybitCategory::Linear, {"kline.1.BTCUSDT", "publicTrade.BTCUSDT"}));
  QList<QByteArray> malformed{"not json", R"({"topic":"kline.1.BTCUSDT","data":{"start":"x"}})"};
  for (const char* variant : {"trade_price_text", "kline_element_text", "orderbook_data_list"})
    malformed << json::write(test::fixture("bybit", "ws_wrong_types", variant));
  for (const QByteArray& text : malformed)
    ASSERT_TRUE(arrives(candleSocket(), [&] { return bybit.pushRaw(BybitCategory::Linear, text); })) << text.data();
  ASSERT_TRUE(arrives(candleSocket(), [&] {
    return bybit.pushKline(BybitCategory::Linear, "BTCUSDT", "1", {kOpen, "1", "2", "0.5", "1.5", "3"});
  }));
  ASSERT_TRUE(settle([&] { return !candles.empty(); }));
  EXPECT_EQ(candles.back().kline.close, 1.5);
  EXPECT_TRUE(trades.empty());
  EXPECT_TRUE(hub->klineStreamReady());
}

}  // namespace
}  // namespace kw
