#include "services/market_data/web_socket_stream_service.h"

#include "services/market_data/market_hub_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::FakeExchange;
using test::MarketHubTest;

class HubSocketTest : public MarketHubTest {
 protected:
  void SetUp() override {
    MarketHubTest::SetUp();
    select("ByBit", "Futures");
  }
  FakeExchange& bybit() { return exchange("ByBit"); }
  void init() { ASSERT_TRUE(test::launch(hub->initInBackground())->done); }
  // Every role closed on every exchange, the calls of each in order.
  void expectAllClosed(std::initializer_list<const char*> roles) {
    for (const auto& [name, ex] : exchanges) {
      for (const char* role : roles) EXPECT_EQ(ex->callCount(role), 1) << name.toStdString() << " " << role;
    }
  }
};

TEST_F(HubSocketTest, StartsOnceAndRetriesTheTickerSocketWhenTheSymbolListIsReady) {
  bybit().connectFails = true;
  init();
  EXPECT_EQ(bybit().calls, (QStringList{"connectFuturesWs", "connectFuturesKlineWs"}));
  init();
  EXPECT_EQ(bybit().calls.size(), 2) << "started once";

  bybit().connectFails = false;
  config->symbolListReady().set(true);
  EXPECT_EQ(bybit().callCount("connectFuturesWs"), 2) << "a failed connect cleared its flag";
  config->symbolListReady().set(false);
  config->symbolListReady().set(true);
  EXPECT_EQ(bybit().callCount("connectFuturesWs"), 2) << "started and not failed: nothing to do";
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(HubSocketTest, TickersReachTheSymbolListOnceASecondNewestPerSymbol) {
  init();
  int merges = 0;
  Lifetime watch;
  symbols->marketData().changes([&](const std::vector<SymbolModel>&) { ++merges; }, watch);
  pushTickers("ByBit", {{"BTCUSDT", 1}, {"ETHUSDT", 2}});
  advance(400);
  pushTickers("ByBit", {{"BTCUSDT", 3}});
  pushTickers("ByBit", {});
  advance(599);
  EXPECT_EQ(merges, 0);
  advance(1);
  EXPECT_EQ(merges, 1);
  std::vector<std::pair<QString, std::optional<double>>> rows;
  for (const SymbolModel& row : symbols->marketData().items()) rows.emplace_back(row.symbol, row.latestPrice);
  EXPECT_EQ(rows, (std::vector<std::pair<QString, std::optional<double>>>{{"BTCUSDT", 3}, {"ETHUSDT", 2}}));
  advance(5000);
  EXPECT_EQ(merges, 1) << "nothing buffered, nothing sent";
}

// A lost candle stream: after 2 s both candle sockets are closed on every
// exchange, the current one opens again and every subscription goes out again.
struct LossCase {
  const char* name;
  bool asError;
};

class StreamLossTest : public HubSocketTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(StreamLossTest, ReconnectsAfterTwoSecondsAndSubscribesEverythingAgain) {
  subscribe("BTCUSDT", "1m");
  subscribe("BTCUSDT", "15m");
  subscribe("ETHUSDT", "15m");
  ASSERT_EQ(bybit().sent.size(), 3u);
  const auto stream = bybit().futuresKline();
  if (GetParam().asError) {
    stream->addError(std::make_exception_ptr(Error(QStringLiteral("reset by peer"))));
  } else {
    stream->close();
  }
  EXPECT_FALSE(hub->klineStreamReady());
  EXPECT_TRUE(hub->klineReconnectPending());

  subscribe("XRPUSDT", "15m");  // queued, and no early connect
  advance(1999);
  EXPECT_EQ(bybit().sent.size(), 3u);
  EXPECT_EQ(bybit().callCount("connectFuturesKlineWs"), 1);

  advance(1);
  expectAllClosed({"closeKlineWs", "closeFuturesKlineWs"});
  EXPECT_EQ(bybit().callCount("connectFuturesKlineWs"), 2);
  EXPECT_TRUE(hub->klineStreamReady());
  EXPECT_EQ(bybit().sentFrames(3), (std::vector<std::string>{
                                       R"({"method":"SUBSCRIBE","params":["btcusdt@kline_1m","btcusdt@aggTrade"],"id":"4"})",
                                       R"({"method":"SUBSCRIBE","params":["btcusdt@kline_15m"],"id":"5"})",
                                       R"({"method":"SUBSCRIBE","params":["ethusdt@kline_15m","ethusdt@aggTrade"],"id":"6"})",
                                       R"({"method":"SUBSCRIBE","params":["xrpusdt@kline_15m","xrpusdt@aggTrade"],"id":"7"})",
                                   }));
}

INSTANTIATE_TEST_SUITE_P(Losses, StreamLossTest,
                         ::testing::Values(LossCase{"end", false}, LossCase{"error", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A connect that brings no stream to listen to is not ready, in either market.
class MissingStreamTest : public HubSocketTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingStreamTest, ClearsReadyAndReconnects) {
  select("ByBit", GetParam());
  const char* connect = QLatin1String(GetParam()) == QLatin1String("Futures") ? "connectFuturesKlineWs" : "connectKlineWs";
  bybit().streamMissing = true;
  subscribe("BTCUSDT");
  EXPECT_FALSE(hub->klineStreamReady());
  EXPECT_TRUE(bybit().sent.empty());
  EXPECT_EQ(hub->pendingKlineStreams(), std::vector<QString>{"btcusdt@kline_15m"});

  bybit().streamMissing = false;
  advance(2000);
  EXPECT_EQ(bybit().callCount(connect), 2);
  EXPECT_TRUE(hub->klineStreamReady());
  EXPECT_EQ(bybit().sent.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Markets, MissingStreamTest, ::testing::Values("Futures", "Spot"));

TEST_F(HubSocketTest, ASocketBackByItselfResendsEverythingAndRepairsTheSpotCharts) {
  select("ByBit", "Spot");
  auto& spotChart = board.add("BTCUSDT", "15m", "Spot");
  board.add("BTCUSDT", "15m", "Futures");
  board.add("BTCUSDT", "1h", "Spot");
  subscribe("BTCUSDT");
  ASSERT_EQ(bybit().sent.size(), 1u);
  auto reconnected = test::launch(bybit().onConnected());
  ASSERT_TRUE(reconnected->done);
  EXPECT_EQ(bybit().sentFrames(1),
            std::vector<std::string>{R"({"method":"SUBSCRIBE","params":["btcusdt@kline_15m","btcusdt@aggTrade"],"id":"2"})"});
  ASSERT_EQ(board.refreshes.size(), 1u);
  EXPECT_EQ(board.refreshes[0].window, &spotChart);
  EXPECT_FALSE(board.refreshes[0].showLoading);
  EXPECT_TRUE(board.refreshes[0].preserveDataOnEmpty);

  select("ByBit", "Futures");  // not followed: the hub has not started
  reconnected = test::launch(bybit().onConnected());
  EXPECT_EQ(board.refreshes.size(), 1u) << "no repair in futures mode";
}

// Another data source or market mode: every subscription is forgotten, both
// sockets close on every exchange and reopen for the new settings, and the
// board reopens its charts.
struct SettingsCase {
  const char* dataSource;
  const char* marketMode;
  const char* tickerConnect;
  const char* klineConnect;
};

class SettingsChangeTest : public HubSocketTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsChangeTest, ReopensBothSocketsAndResetsTheBoard) {
  const SettingsCase& c = GetParam();
  config->symbolListReady().set(true);
  init();
  subscribe("BTCUSDT");
  ASSERT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 1);

  config->defaultDataSource().set(c.dataSource);
  config->marketMode().set(c.marketMode);
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 0);
  EXPECT_FALSE(hub->klineWatchdogRunning());
  expectAllClosed({"closeSpotWs", "closeFuturesWs", "closeKlineWs", "closeFuturesKlineWs"});
  FakeExchange& next = exchange(c.dataSource);
  EXPECT_EQ(next.callCount(c.tickerConnect), 1);
  EXPECT_EQ(next.callCount(c.klineConnect), 1);
  EXPECT_TRUE(hub->klineStreamReady());
  EXPECT_EQ(board.resets, 1);
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsChangeTest,
                         ::testing::Values(SettingsCase{"Bitget", "Futures", "connectFuturesWs", "connectFuturesKlineWs"},
                                           SettingsCase{"ByBit", "Spot", "connectMarketWs", "connectKlineWs"}));

TEST_F(HubSocketTest, SwitchingReopensTheTickerSocketOnlyForAReadySymbolList) {
  subscribe("BTCUSDT");
  auto switched = test::launch(hub->switchMarketModeWs());
  ASSERT_TRUE(switched->done);
  EXPECT_FALSE(switched->error);
  EXPECT_EQ(bybit().callCount("connectFuturesWs"), 0);
  EXPECT_EQ(bybit().callCount("connectFuturesKlineWs"), 2);
  EXPECT_EQ(bybit().callCount("closeFuturesKlineWs"), 1);
  EXPECT_EQ(bybit().sent.size(), 2u) << "the subscription went out again on the new socket";

  config->symbolListReady().set(true);
  ASSERT_TRUE(test::launch(hub->switchMarketModeWs())->done);
  EXPECT_EQ(bybit().callCount("connectFuturesWs"), 1);
}

TEST_F(HubSocketTest, CloseEndsTheStreamsAndSilencesTheSockets) {
  bool ended = false;
  Lifetime listener;
  hub->klinePayloadStream().listen({{}, {}, [&] { ended = true; }}, listener);
  subscribe("BTCUSDT");
  const auto stream = bybit().futuresKline();
  hub->onClose();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(hub->klineStreamReady());
  EXPECT_EQ(stream->listenerCount(), 0u);
  EXPECT_FALSE(hub->klineWatchdogRunning());
  advance(60'000);
  EXPECT_EQ(bybit().sent.size(), 1u);
}

}  // namespace
}  // namespace kw
