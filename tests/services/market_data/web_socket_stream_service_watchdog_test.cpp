#include "services/market_data/web_socket_stream_service.h"

#include "services/market_data/market_hub_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::candleAt;
using test::FakeExchange;
using test::MarketHubTest;
using Frames = std::vector<std::string>;

const char* kBtcResubscribe[] = {
    R"({"method":"UNSUBSCRIBE","params":["btcusdt@kline_15m"],"id":"%1"})",
    R"({"method":"SUBSCRIBE","params":["btcusdt@kline_15m","btcusdt@aggTrade"],"id":"%2"})",
};

// The unsubscribe and subscribe frames of one resubscribe of btcusdt@kline_15m.
Frames resubscribe(int firstId) {
  return {QString::fromLatin1(kBtcResubscribe[0]).arg(firstId).toStdString(),
          QString::fromLatin1(kBtcResubscribe[1]).arg(firstId + 1).toStdString()};
}

class WatchdogTest : public MarketHubTest {
 protected:
  void SetUp() override {
    MarketHubTest::SetUp();
    select("ByBit", "Futures");
  }
  FakeExchange& bybit() { return exchange("ByBit"); }
  // Moves time in watchdog periods; each step may first do something.
  void every5s(qint64 totalMs, const std::function<void()>& step = {}) {
    for (qint64 passed = 0; passed < totalMs; passed += 5000) {
      if (step) step();
      advance(5000);
    }
  }
  int hardReconnectLines(const QString& reason) {
    return diagnostics.count(QStringLiteral("[WebSocketStreamService][kline] hard reconnect: ") + reason);
  }
  // The hard-reconnect lines are a development aid, printed in debug builds only.
  static bool linesPrinted() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
  }
  CapturedDiagnostics diagnostics;
};

TEST_F(WatchdogTest, AStreamWithoutItsFirstCandleIsResubscribedOnce) {
  subscribe("BTCUSDT");
  EXPECT_TRUE(hub->klineWatchdogRunning());
  advance(15'000);
  EXPECT_EQ(bybit().sent.size(), 1u);
  advance(5000);
  EXPECT_EQ(bybit().sentFrames(1), resubscribe(2));
  every5s(300'000);
  EXPECT_EQ(bybit().sent.size(), 3u) << "left alone while it stays silent";

  unsubscribe("BTCUSDT");
  subscribe("BTCUSDT");  // a new subscription may retry once more
  advance(20'000);
  EXPECT_EQ(bybit().sentFrames(5), resubscribe(6));
}

TEST_F(WatchdogTest, CandlesStoppingWhileTradesFlowAreResubscribedUntilTheThirdReconnects) {
  subscribe("BTCUSDT");
  candle("BTCUSDT", "15m", candleAt(0, 10), "ByBit");
  auto trading = [this] { trade("BTCUSDT", 10, 1, clock().nowMs(), "ByBit"); };
  every5s(115'000, trading);
  EXPECT_EQ(bybit().sent.size(), 1u) << "not settled before 120 s after the subscribe";
  every5s(5000, trading);
  EXPECT_EQ(bybit().sentFrames(1), resubscribe(2));
  every5s(115'000, trading);
  EXPECT_EQ(bybit().sent.size(), 3u) << "once per 120 s";
  every5s(5000, trading);
  EXPECT_EQ(bybit().sentFrames(3), resubscribe(4));
  EXPECT_FALSE(hub->klineReconnectPending());
  every5s(120'000, trading);
  EXPECT_EQ(bybit().sentFrames(5), resubscribe(6));
  EXPECT_TRUE(hub->klineReconnectPending()) << "the third in a row";
  EXPECT_EQ(hardReconnectLines("kline update timeout -> btcusdt@kline_15m"), linesPrinted() ? 1 : 0);
}

TEST_F(WatchdogTest, ACandleBetweenResubscribesStartsTheCountAgain) {
  subscribe("BTCUSDT");
  candle("BTCUSDT", "15m", candleAt(0, 10), "ByBit");
  auto trading = [this] { trade("BTCUSDT", 10, 1, clock().nowMs(), "ByBit"); };
  every5s(240'000, trading);
  ASSERT_EQ(bybit().sent.size(), 5u) << "two resubscribes";
  candle("BTCUSDT", "15m", candleAt(0, 11), "ByBit");
  every5s(355'000, trading);
  EXPECT_EQ(bybit().sent.size(), 9u) << "two more";
  EXPECT_FALSE(hub->klineReconnectPending());
}

// Three minutes without a candle and without trades: a spot stream is
// resubscribed and its spot charts reloaded; a futures stream is left alone.
struct StaleCase {
  const char* marketMode;
  bool resubscribed;
};

class SpotStaleTest : public WatchdogTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(SpotStaleTest, ResubscribesAndRepairsOnlySpotStreams) {
  select("ByBit", GetParam().marketMode);
  auto& spotChart = board.add("BTCUSDT", "15m", "Spot");
  board.add("BTCUSDT", "15m", "Futures");
  board.add("ETHUSDT", "15m", "Spot");
  subscribe("BTCUSDT");
  candle("BTCUSDT", "15m", candleAt(0, 10), "ByBit");
  // Other messages keep the socket alive.
  every5s(175'000, [this] { pushFrame("ByBit"); });
  EXPECT_EQ(bybit().sent.size(), 1u);
  every5s(5000, [this] { pushFrame("ByBit"); });
  if (!GetParam().resubscribed) {
    EXPECT_EQ(bybit().sent.size(), 1u);
    EXPECT_TRUE(board.refreshes.empty());
    return;
  }
  EXPECT_EQ(bybit().sentFrames(1), resubscribe(2));
  ASSERT_EQ(board.refreshes.size(), 1u);
  EXPECT_EQ(board.refreshes[0].window, &spotChart);

  // A later subscriber of the stale stream resubscribes it, but the repair
  // waits out its minute.
  advance(30'000);
  subscribe("BTCUSDT");
  EXPECT_EQ(bybit().sentFrames(3), resubscribe(4));
  EXPECT_EQ(board.refreshes.size(), 1u);
  advance(30'000);
  subscribe("BTCUSDT");
  EXPECT_EQ(board.refreshes.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Markets, SpotStaleTest,
                         ::testing::Values(StaleCase{"Spot", true}, StaleCase{"Futures", false}));

TEST_F(WatchdogTest, ASilentSocketAfterCandlesIsReconnectedAtMostEveryTwoMinutes) {
  subscribe("BTCUSDT");
  candle("BTCUSDT", "15m", candleAt(0, 10), "ByBit");
  advance(175'000);
  EXPECT_FALSE(hub->klineReconnectPending());
  advance(5000);
  EXPECT_TRUE(hub->klineReconnectPending());
  EXPECT_EQ(hardReconnectLines("global silence"), linesPrinted() ? 1 : 0);
  advance(2000);
  EXPECT_TRUE(hub->klineStreamReady());
  EXPECT_EQ(bybit().callCount("connectFuturesKlineWs"), 2);
  EXPECT_EQ(bybit().sentFrames(1),
            Frames{R"({"method":"SUBSCRIBE","params":["btcusdt@kline_15m","btcusdt@aggTrade"],"id":"2"})"});

  // Three quick reuses of the stale stream ask for another reconnect within
  // the gap: dropped, and the count keeps growing until the gap is over.
  for (int i = 0; i < 3; ++i) subscribe("BTCUSDT");
  EXPECT_FALSE(hub->klineReconnectPending());
  advance(118'000);
  subscribe("BTCUSDT");
  EXPECT_TRUE(hub->klineReconnectPending());
  EXPECT_EQ(hardReconnectLines("reuse stale recover -> btcusdt@kline_15m"), linesPrinted() ? 1 : 0);
}

TEST_F(WatchdogTest, ASocketThatNeverDeliveredIsNeverCalledSilent) {
  subscribe("BTCUSDT");
  advance(600'000);
  EXPECT_FALSE(hub->klineReconnectPending());
  EXPECT_EQ(bybit().callCount("connectFuturesKlineWs"), 1);
}

TEST_F(WatchdogTest, TicksWaitWhileTheStreamIsNotReady) {
  bybit().streamMissing = true;
  subscribe("BTCUSDT");
  bybit().connectFails = true;  // the reconnect gives up silently
  advance(2000);
  advance(600'000);
  EXPECT_TRUE(bybit().sent.empty());
  EXPECT_TRUE(hub->klineWatchdogRunning());
}

}  // namespace
}  // namespace kw
