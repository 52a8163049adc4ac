#include "common/services/market_data/web_socket_stream_service.h"

#include "common/services/market_data/market_hub_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::MarketHubTest;

class BinanceFuturesFallbackTest : public MarketHubTest {
 protected:
  void init() { ASSERT_TRUE(test::launch(hub->initInBackground())->done); }
};

// The fallbacks exist only for Binance in futures mode.
struct ActiveCase {
  const char* dataSource;
  const char* marketMode;
  bool running;
};

class FallbackActivityTest : public BinanceFuturesFallbackTest, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(FallbackActivityTest, RunOnlyForBinanceFutures) {
  select(GetParam().dataSource, GetParam().marketMode);
  init();
  EXPECT_EQ(hub->binanceFuturesFallbacksRunning(), GetParam().running);
}

INSTANTIATE_TEST_SUITE_P(Settings, FallbackActivityTest,
                         ::testing::Values(ActiveCase{"Binance", "Futures", true}, ActiveCase{"Binance", "Spot", false},
                                           ActiveCase{"ByBit", "Futures", false}, ActiveCase{"OKX", "Futures", false}));

TEST_F(BinanceFuturesFallbackTest, RestTickersEveryTwoSecondsWhileNoTickerFrameCame) {
  init();
  advance(2000);
  EXPECT_EQ(binance().marketPriceCalls, 1) << "no ticker frame ever";
  advance(2000);
  EXPECT_EQ(binance().marketPriceCalls, 2);

  SymbolTickerPayload ticker;
  ticker.symbol = QStringLiteral("BTCUSDT");
  hub->handleTickers({ticker});
  advance(4000);
  EXPECT_EQ(binance().marketPriceCalls, 2) << "a ticker frame less than 5 s old";
  advance(2000);
  EXPECT_EQ(binance().marketPriceCalls, 3);

  // A slow answer is not asked again meanwhile.
  binance().marketPriceGate.emplace();
  advance(10'000);
  EXPECT_EQ(binance().marketPriceCalls, 4);
  binance().marketPriceGate->complete();
  advance(2000);
  EXPECT_EQ(binance().marketPriceCalls, 5);

  config->marketMode().set(QStringLiteral("Spot"));
  EXPECT_FALSE(hub->binanceFuturesFallbacksRunning());
  advance(10'000);
  EXPECT_EQ(binance().marketPriceCalls, 5);
}

TEST_F(BinanceFuturesFallbackTest, SilentCandleSocketReloadsTheFuturesChartsOneAfterAnother) {
  auto& first = board.add("BTCUSDT", "15m", "Futures");
  board.add("BTCUSDT", "15m", "Spot");
  auto& second = board.add("ETHUSDT", "1h", "Futures");
  init();
  advance(6000);
  EXPECT_TRUE(board.refreshes.empty()) << "the socket was listened to 6 s ago";
  board.refreshGate.emplace();
  advance(3000);
  ASSERT_EQ(board.refreshes.size(), 1u);
  EXPECT_EQ(board.refreshes[0].window, &first);
  EXPECT_FALSE(board.refreshes[0].showLoading);
  EXPECT_TRUE(board.refreshes[0].preserveDataOnEmpty);
  advance(9000);
  EXPECT_EQ(board.refreshes.size(), 1u) << "one pass at a time";

  Completion gate = *board.refreshGate;
  board.refreshGate.reset();
  gate.complete();
  ASSERT_EQ(board.refreshes.size(), 2u);
  EXPECT_EQ(board.refreshes[1].window, &second);

  // A failed reload ends the pass; a closed window is skipped.
  board.refreshFails = true;
  advance(3000);
  EXPECT_EQ(board.refreshes.size(), 3u);
  board.refreshFails = false;
  board.remove(first);
  advance(3000);
  ASSERT_EQ(board.refreshes.size(), 4u);
  EXPECT_EQ(board.refreshes[3].window, &second);

  pushFrame();
  advance(6000);
  EXPECT_EQ(board.refreshes.size(), 4u) << "the socket spoke 6 s ago";
}

}  // namespace
}  // namespace kw
