#include "services/market_data/web_socket_stream_service.h"

#include "services/market_data/market_hub_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::FakeExchange;
using test::FrameFormat;
using test::MarketHubTest;

// Frames in the fake's Binance form.
std::string frame(const char* method, std::initializer_list<const char*> params, int id) {
  QStringList quoted;
  for (const char* p : params) quoted << QStringLiteral("\"%1\"").arg(QLatin1String(p));
  return QStringLiteral(R"({"method":"%1","params":[%2],"id":"%3"})")
      .arg(QLatin1String(method), quoted.join(u','), QString::number(id))
      .toStdString();
}
using Frames = std::vector<std::string>;

class SubscriptionTest : public MarketHubTest {
 protected:
  void SetUp() override {
    MarketHubTest::SetUp();
    select("ByBit", "Futures");
  }
  FakeExchange& bybit() { return exchange("ByBit"); }
};

TEST_F(SubscriptionTest, CountsSubscribersAndSendsOnlyForTheFirstAndTheLast) {
  subscribe("BTCUSDT");
  subscribe("BTCUSDT", "15m");
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 2);
  ASSERT_EQ(bybit().sentFrames(), Frames{frame("SUBSCRIBE", {"btcusdt@kline_15m", "btcusdt@aggTrade"}, 1)});
  EXPECT_TRUE(bybit().sent[0].futures);

  unsubscribe("BTCUSDT");
  EXPECT_EQ(bybit().sent.size(), 1u) << "one subscriber is left";
  unsubscribe("BTCUSDT");
  EXPECT_EQ(bybit().sentFrames().back(), frame("UNSUBSCRIBE", {"btcusdt@kline_15m", "btcusdt@aggTrade"}, 2));
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 0);

  unsubscribe("BTCUSDT");
  unsubscribe("ETHUSDT", "1h");
  EXPECT_EQ(bybit().sent.size(), 2u) << "nothing to unsubscribe";
  EXPECT_FALSE(hub->klineWatchdogRunning()) << "no subscription left";
}

TEST_F(SubscriptionTest, AsksForThePairsTradesOnceForAllItsIntervals) {
  subscribe("BTCUSDT", "1m");
  subscribe("BTC-USDT", "15m");
  unsubscribe("btcusdt", "1m");
  unsubscribe("BTCUSDT", "15m");
  EXPECT_EQ(bybit().sentFrames(), (Frames{
                                      frame("SUBSCRIBE", {"btcusdt@kline_1m", "btcusdt@aggTrade"}, 1),
                                      frame("SUBSCRIBE", {"btcusdt@kline_15m"}, 2),
                                      frame("UNSUBSCRIBE", {"btcusdt@kline_1m"}, 3),
                                      frame("UNSUBSCRIBE", {"btcusdt@kline_15m", "btcusdt@aggTrade"}, 4),
                                  }));
}

// An interval the exchange has no candle channel for: the pair's trades
// are asked for alone, a second such interval sends nothing, and no frame
// is ever empty, in each exchange's frame form.
struct WithoutChannel {
  const char* exchange;
  const char* subscribe;
  const char* unsubscribe;
};

class WithoutChannelTest : public MarketHubTest, public ::testing::WithParamInterface<WithoutChannel> {};

TEST_P(WithoutChannelTest, AnIntervalWithoutACandleChannelAsksForTheTradesAlone) {
  select(QString::fromLatin1(GetParam().exchange), QStringLiteral("Futures"));
  FakeExchange& venue = exchange(GetParam().exchange);
  venue.intervalsWithoutChannel = {QStringLiteral("2h"), QStringLiteral("3d")};
  subscribe("BTCUSDT", "2h");
  subscribe("BTCUSDT", "3d");
  unsubscribe("BTCUSDT", "3d");
  unsubscribe("BTCUSDT", "2h");
  EXPECT_EQ(venue.sentFrames(), (Frames{GetParam().subscribe, GetParam().unsubscribe}));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WithoutChannelTest,
    ::testing::Values(WithoutChannel{"ByBit", R"({"method":"SUBSCRIBE","params":["btcusdt@aggTrade"],"id":"1"})",
                                     R"({"method":"UNSUBSCRIBE","params":["btcusdt@aggTrade"],"id":"4"})"},
                      WithoutChannel{"OKX", R"({"op":"subscribe","args":[{"channel":"trades","instId":"BTCUSDT"}]})",
                                     R"({"op":"unsubscribe","args":[{"channel":"trades","instId":"BTCUSDT"}]})"},
                      WithoutChannel{"HTX", R"({"sub":"market.btcusdt.trade.detail","id":"1"})",
                                     R"({"unsub":"market.btcusdt.trade.detail","id":"4"})"}),
    [](const ::testing::TestParamInfo<WithoutChannel>& info) { return std::string(info.param.exchange); });

TEST_F(SubscriptionTest, SymbolFormsShareOneStreamAndTheMonthKeepsItsOwn) {
  subscribe("btc-usdt");
  subscribe("BTCUSDT", "15m");
  EXPECT_EQ(hub->klineRefCount("BTC-USDT-SWAP", "15m"), 2);

  subscribe("BTCUSDT", "1M");
  subscribe("BTCUSDT", "1m");
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "1M"), 1);
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "1m"), 1);
  EXPECT_EQ(bybit().sentFrames(1),
            (Frames{frame("SUBSCRIBE", {"btcusdt@kline_1M"}, 2), frame("SUBSCRIBE", {"btcusdt@kline_1m"}, 3)}));
}

TEST_F(SubscriptionTest, QueuesUntilTheStreamIsListenedThenSendsEachKeyOnce) {
  bybit().connectGate.emplace();
  auto first = subscribe("BTCUSDT", "1m");  // waits for the connect it started
  subscribe("BTCUSDT", "15m");
  subscribe("ETHUSDT", "15m");
  EXPECT_TRUE(bybit().sent.empty());
  EXPECT_EQ(hub->pendingKlineStreams(), (std::vector<QString>{"btcusdt@kline_15m", "ethusdt@kline_15m"}));

  bybit().connectGate->complete();
  EXPECT_TRUE(first->done);
  EXPECT_TRUE(hub->klineStreamReady());
  EXPECT_EQ(bybit().sentFrames(), (Frames{
                                      frame("SUBSCRIBE", {"btcusdt@kline_15m", "btcusdt@aggTrade"}, 1),
                                      frame("SUBSCRIBE", {"ethusdt@kline_15m", "ethusdt@aggTrade"}, 2),
                                      frame("SUBSCRIBE", {"btcusdt@kline_1m"}, 3),
                                  }));
  EXPECT_TRUE(hub->pendingKlineStreams().empty());
}

TEST_F(SubscriptionTest, AFailedSendLeavesTheKeyPendingAndTellsTheCaller) {
  subscribe("ETHUSDT");
  bybit().sendFails = true;
  auto failed = subscribe("BTCUSDT");
  ASSERT_TRUE(failed->done);
  ASSERT_TRUE(failed->error);
  EXPECT_EQ(describeException(failed->error), QStringLiteral("socket gone"));
  EXPECT_EQ(hub->klineRefCount("BTCUSDT", "15m"), 1);
  EXPECT_EQ(hub->pendingKlineStreams(), std::vector<QString>{"btcusdt@kline_15m"});

  // The socket comes back by itself under the same listener.
  bybit().sendFails = false;
  auto reconnected = test::launch(bybit().onConnected());
  ASSERT_TRUE(reconnected->done);
  EXPECT_EQ(bybit().sentFrames(1), (Frames{
                                             frame("SUBSCRIBE", {"btcusdt@kline_15m", "btcusdt@aggTrade"}, 3),
                                             frame("SUBSCRIBE", {"ethusdt@kline_15m", "ethusdt@aggTrade"}, 4),
                                         }));
}

TEST_F(SubscriptionTest, AStandInThatCannotConnectLeavesSubscriptionsQueuedAndSilent) {
  bybit().connectFails = true;
  auto first = subscribe("BTCUSDT");
  ASSERT_TRUE(first->done);
  EXPECT_FALSE(first->error);
  auto second = subscribe("ETHUSDT");
  EXPECT_FALSE(second->error);
  EXPECT_EQ(bybit().callCount("connectFuturesKlineWs"), 2) << "each subscription tries again";
  EXPECT_EQ(hub->pendingKlineStreams(), (std::vector<QString>{"btcusdt@kline_15m", "ethusdt@kline_15m"}));
  EXPECT_TRUE(errors.isEmpty());
}

// The first subscribe frame of a pair on each exchange's candle socket.
struct FrameShapeCase {
  const char* dataSource;
  const char* subscribe;
  const char* unsubscribe;
};

class FrameShapeTest : public MarketHubTest, public ::testing::WithParamInterface<FrameShapeCase> {};

TEST_P(FrameShapeTest, CandleAndTradeGoOutInTheExchangesForm) {
  const FrameShapeCase& c = GetParam();
  select(c.dataSource, "Futures");
  subscribe("BTCUSDT", "15m");
  unsubscribe("BTCUSDT", "15m");
  EXPECT_EQ(exchange(c.dataSource).sentFrames(), (Frames{c.subscribe, c.unsubscribe}));
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, FrameShapeTest,
    ::testing::Values(
        FrameShapeCase{"Bitget", R"({"method":"SUBSCRIBE","params":["btcusdt@kline_15m","btcusdt@aggTrade"],"id":"1"})",
                       R"({"method":"UNSUBSCRIBE","params":["btcusdt@kline_15m","btcusdt@aggTrade"],"id":"2"})"},
        FrameShapeCase{"OKX",
                       R"({"op":"subscribe","args":[{"channel":"candle15m","instId":"BTCUSDT"},{"channel":"trades","instId":"BTCUSDT"}]})",
                       R"({"op":"unsubscribe","args":[{"channel":"candle15m","instId":"BTCUSDT"},{"channel":"trades","instId":"BTCUSDT"}]})"},
        FrameShapeCase{"HTX",
                       R"({"subs":[{"sub":"market.btcusdt.kline.15m","id":"1"},{"sub":"market.btcusdt.trade.detail","id":"1"}]})",
                       R"({"unsubs":[{"unsub":"market.btcusdt.kline.15m","id":"2"},{"unsub":"market.btcusdt.trade.detail","id":"2"}]})"}));

// Which service carries the spot candles: the data source when it can
// build a candle subscription, else Binance, except OKX spot.
struct SpotServiceCase {
  const char* dataSource;
  FrameFormat dataSourceFormat;
  FrameFormat binanceFormat;
  const char* carrier;
};

class SpotCandleServiceTest : public MarketHubTest, public ::testing::WithParamInterface<SpotServiceCase> {};

TEST_P(SpotCandleServiceTest, SpotCandlesGoToTheServiceThatCanStreamThem) {
  const SpotServiceCase& c = GetParam();
  exchanges[c.dataSource] = std::make_unique<FakeExchange>(c.dataSource, c.dataSourceFormat);
  if (QLatin1String(c.dataSource) != QLatin1String("Binance")) {
    exchanges["Binance"] = std::make_unique<FakeExchange>("Binance", c.binanceFormat);
  }
  select(c.dataSource, "Spot");
  subscribe("BTCUSDT", "15m");
  // A carrier that builds no frame sends none.
  const FrameFormat carrierFormat =
      QLatin1String(c.carrier) == QLatin1String(c.dataSource) ? c.dataSourceFormat : c.binanceFormat;
  const size_t frames = carrierFormat == FrameFormat::none ? 0u : 1u;
  for (const auto& [name, ex] : exchanges) {
    const bool carrier = name == QLatin1String(c.carrier);
    EXPECT_EQ(ex->callCount("connectKlineWs"), carrier ? 1 : 0) << name.toStdString();
    EXPECT_EQ(ex->sent.size(), carrier ? frames : 0u) << name.toStdString();
  }
  if (frames > 0) {
    EXPECT_FALSE(exchange(c.carrier).sent.at(0).futures);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, SpotCandleServiceTest,
                         ::testing::Values(SpotServiceCase{"ByBit", FrameFormat::binance, FrameFormat::binance, "ByBit"},
                                           SpotServiceCase{"HTX", FrameFormat::none, FrameFormat::binance, "Binance"},
                                           SpotServiceCase{"Bitget", FrameFormat::none, FrameFormat::none, "Bitget"},
                                           SpotServiceCase{"OKX", FrameFormat::none, FrameFormat::binance, "OKX"},
                                           SpotServiceCase{"HTX", FrameFormat::htx, FrameFormat::binance, "HTX"}));

}  // namespace
}  // namespace kw
