/*
 * Delivers candle updates to chart windows on a clock the tests move by hand, and checks when and
 * in what form they reach each window's series. A candle passes a 60 ms buffer, then goes to the
 * windows whose symbol and interval match. There it waits for a history load under way or for the
 * end of the window's refresh interval, and otherwise is merged into the series by open time. The
 * tests depend on exact clock steps between deliveries.
 */
#include "services/market_data/web_socket_stream_service.h"

#include "services/market_data/market_hub_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::candleAt;
using test::candlesOf;
using test::loadHistory;
using test::refreshIntervalMs;
using test::scrollBack;
using test::MarketHubTest;
using Series = std::vector<KLineEntity>;

// Opens are one minute apart and the price tells a candle's place: minutes(3) gives opens 0,
// 60,000 and 120,000 ms at prices 100, 101 and 102.
Series minutes(int count, qint64 firstOpen = 0) {
  Series out;
  for (int i = 0; i < count; ++i) out.push_back(candleAt(firstOpen + i * 60'000, 100 + i));
  return out;
}

class WindowDeliveryTest : public MarketHubTest {
 protected:
  void SetUp() override {
    MarketHubTest::SetUp();
    select("ByBit", "Futures");
  }
  // One candle update through the 60 ms buffer.
  void deliver(const KLineEntity& k, const char* symbol = "BTCUSDT", const char* interval = "1m") {
    candle(symbol, interval, k, "ByBit");
    advance(60);
  }
  // How often a window's series was published.
  void watchSeries(ChartWindowModel& window) {
    window.klines().changes([this](const KLineSeries&) { ++seriesChanges; }, watchers);
  }
  int seriesChanges = 0;
  Lifetime watchers;
};

// Three deliveries leave two pending candles, because the second takes the place of the first at
// the same open time. After the load they join the history sorted by open time, not by arrival, so
// the last price is 2, the close at 60,000, though the candle priced 5 came last.
TEST_F(WindowDeliveryTest, CandlesWaitAsideWhileTheHistoryLoadsAndFollowItOldestFirst) {
  auto& chart = board.add("BTCUSDT", "1m");
  const quint64 load = chart.klineHistory().begin();
  deliver(candleAt(60'000, 1));
  deliver(candleAt(60'000, 2));
  deliver(candleAt(0, 5));
  EXPECT_EQ(chart.klineHistory().pendingCount(), 2u);
  EXPECT_TRUE(candlesOf(chart).empty());
  EXPECT_EQ(chart.chartController().viewChanged().value(), 0);
  hub->flushPendingRealtimeKlinesForWindow(chart);
  EXPECT_EQ(chart.klineHistory().pendingCount(), 2u) << "not loaded yet: nothing taken";

  chart.klines().set(std::make_shared<const Series>(Series{candleAt(-60'000, 9)}));
  // Takes the number begin() returned. The history is set before this, so that the flush merges
  // the held candles into it.
  ASSERT_TRUE(chart.klineHistory().markLoaded(load));
  hub->flushPendingRealtimeKlinesForWindow(chart);
  EXPECT_EQ(candlesOf(chart), (Series{candleAt(-60'000, 9), candleAt(0, 5), candleAt(60'000, 2)}));
  EXPECT_EQ(chart.klineHistory().pendingCount(), 0u);
  EXPECT_FALSE(chart.loading().current());
  EXPECT_EQ(chart.lastPrice().current(), 2);
  EXPECT_EQ(refreshIntervalMs(chart), 60);
  EXPECT_EQ(chart.chartController().dataLength(), 3) << "the view follows the newest candles";
  EXPECT_EQ(chart.chartController().viewChanged().value(), 2) << "the forced refresh and the follow";

  deliver(candleAt(60'000, 3));
  EXPECT_EQ(candlesOf(chart).back(), candleAt(60'000, 3)) << "the hand-over counts as the window's last update";
}

TEST_F(WindowDeliveryTest, ACandleReplacesItsOpenTimeOrTakesItsPlaceInTimeOrder) {
  auto& chart = board.add("BTCUSDT", "1m");
  loadHistory(chart, minutes(3));
  watchSeries(chart);
  // Keeps a handle on the published series, so the later comparison shows that an update publishes
  // a new vector instead of writing into the one a reader may still hold.
  const KLineSeries before = chart.klines().current();

  deliver(candleAt(120'000, 7));
  EXPECT_EQ(candlesOf(chart), (Series{candleAt(0, 100), candleAt(60'000, 101), candleAt(120'000, 7)}));
  EXPECT_EQ(*before, minutes(3)) << "a published series is never altered";
  EXPECT_EQ(chart.chartController().dataLength(), 0) << "a replacement leaves the view where it is";
  EXPECT_EQ(chart.chartController().viewChanged().value(), 1);

  advance(60);
  deliver(candleAt(30'000, 8));  // older than the newest, and new
  EXPECT_EQ(candlesOf(chart),
            (Series{candleAt(0, 100), candleAt(30'000, 8), candleAt(60'000, 101), candleAt(120'000, 7)}));
  EXPECT_EQ(chart.lastPrice().current(), 7) << "the newest candle's close";
  EXPECT_EQ(chart.chartController().dataLength(), 4);
  EXPECT_EQ(seriesChanges, 2) << "once per application";
}

struct CapCase {
  const char* name;
  bool scrolledBack;
  double scrollOffset;  // the left edge, in candles
};

class SeriesCapTest : public WindowDeliveryTest, public ::testing::WithParamInterface<CapCase> {};

// The 1500 loaded candles open at minutes 0 to 1499. The one at minute 1500 makes 1501, so minute
// 0 falls out and the front becomes minute 1 at price 101. A view at the end moves to offset 1490,
// while one scrolled back keeps its 0.
TEST_P(SeriesCapTest, KeepsTheNewest1500AndFollowsTheEndOnlyFromNearIt) {
  auto& chart = board.add("BTCUSDT", "1m");
  loadHistory(chart, minutes(1500));
  if (GetParam().scrolledBack) scrollBack(chart, 1500);
  deliver(candleAt(1500 * 60'000, 1));
  const Series series = candlesOf(chart);
  ASSERT_EQ(series.size(), 1500u);
  EXPECT_EQ(series.front(), candleAt(60'000, 101));
  EXPECT_EQ(series.back(), candleAt(1500 * 60'000, 1));
  EXPECT_EQ(chart.chartController().scrollOffset(), GetParam().scrollOffset);
}

INSTANTIATE_TEST_SUITE_P(Views, SeriesCapTest,
                         ::testing::Values(CapCase{"AtTheEnd", false, 1500 - 10}, CapCase{"ScrolledBack", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each window at its own pace; what comes too soon waits for the end of
// its interval instead of being lost.
struct PaceCase {
  const char* name;
  bool minimised;
  const char* activeKey;
  qint64 uiMs;
};

class WindowPaceTest : public WindowDeliveryTest, public ::testing::WithParamInterface<PaceCase> {};

// Counted from firstAt, the second candle arrives at 100 ms and the third at 160. An interval of
// 60 ms lets both through on arrival; with 240 or 500 ms they are held and applied together at the
// interval's end. The minimised case has the window's own key active, so being minimised outranks
// being active.
TEST_P(WindowPaceTest, UpdatesTooSoonWaitForTheIntervalsEnd) {
  const PaceCase& c = GetParam();
  auto& chart = board.add("BTCUSDT", "1m");
  loadHistory(chart);
  chart.minimized().set(c.minimised);
  board.activeKey = QString::fromLatin1(c.activeKey);
  deliver(candleAt(0, 1));  // applied at +60
  const qint64 firstAt = clock().nowMs();
  advance(40);
  deliver(candleAt(0, 2));  // 100 ms after the first
  advance(0);
  deliver(candleAt(60'000, 3));  // 160 ms after
  EXPECT_EQ(refreshIntervalMs(chart), c.uiMs);
  if (c.uiMs <= 100) {
    EXPECT_EQ(candlesOf(chart), (Series{candleAt(0, 2), candleAt(60'000, 3)}));
    return;
  }
  // From 160 ms after the first candle this steps 79 ms for an interval of 240 and 339 ms for 500,
  // to one millisecond short of the end; the next step crosses it.
  advance(firstAt + c.uiMs - 1 - clock().nowMs());
  EXPECT_EQ(candlesOf(chart), Series{candleAt(0, 1)});
  advance(1);
  EXPECT_EQ(candlesOf(chart), (Series{candleAt(0, 2), candleAt(60'000, 3)}));
}

INSTANTIATE_TEST_SUITE_P(States, WindowPaceTest,
                         ::testing::Values(PaceCase{"Active", false, "Futures_BTCUSDT_1m", 60},
                                           PaceCase{"NoneActive", false, "", 60},
                                           PaceCase{"AnotherActive", false, "Futures_ETHUSDT_1m", 240},
                                           PaceCase{"Minimised", true, "Futures_BTCUSDT_1m", 500}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both windows are minimised, so the first candle is applied and the second, 60 ms later, is held.
// Once the 500 ms are over, the window that began a new load has it among its pending candles, and
// the removed window's share ends without an error.
TEST_F(WindowDeliveryTest, HeldCandlesFollowTheWindowIntoANewLoadOrEndWithIt) {
  auto& reloaded = board.add("BTCUSDT", "1m");
  auto& closed = board.add("BTCUSDT", "1m", "Spot");
  for (ChartWindowModel* w : {&reloaded, &closed}) {
    loadHistory(*w);
    w->minimized().set(true);
  }
  deliver(candleAt(0, 1));
  deliver(candleAt(0, 2));
  const quint64 load = reloaded.klineHistory().begin();
  board.remove(closed);
  advance(500);
  EXPECT_EQ(reloaded.klineHistory().pendingCount(), 1u);
  reloaded.klineHistory().markLoaded(load);
  hub->flushPendingRealtimeKlinesForWindow(reloaded);
  EXPECT_EQ(candlesOf(reloaded), Series{candleAt(0, 2)});
  EXPECT_TRUE(errors.isEmpty());
}

// Symbols match without regard to case or the dash, so btcusdt reaches BTC-USDT and BTCUSDT alike,
// on spot as on futures. Intervals keep their case, since 1m and 1M differ by nothing else.
TEST_F(WindowDeliveryTest, WindowsMatchBySymbolAndIntervalNotByMarket) {
  auto& spot = board.add("BTC-USDT", "1m", "Spot");
  auto& futures = board.add("BTCUSDT", "1m", "Futures");
  auto& month = board.add("BTCUSDT", "1M");
  auto& other = board.add("ETHUSDT", "1m");
  for (ChartWindowModel* w : {&spot, &futures, &month, &other}) loadHistory(*w);
  deliver(candleAt(0, 1), "btcusdt", "1m");
  deliver(candleAt(0, 2), "BTCUSDT", "1M");
  EXPECT_EQ(candlesOf(spot), Series{candleAt(0, 1)});
  EXPECT_EQ(candlesOf(futures), Series{candleAt(0, 1)});
  EXPECT_EQ(candlesOf(month), Series{candleAt(0, 2)}) << "the month is not the minute";
  EXPECT_TRUE(candlesOf(other).empty());
}

}  // namespace
}  // namespace kw
