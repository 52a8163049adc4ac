#include "services/market_data/web_socket_stream_service.h"

#include "exchanges/binance/binance_service.h"
#include "services/market_data/market_hub_test_support.h"
#include "services/platform/landed_exchanges.h"
#include "services/transport/http_service.h"
#include "support/await_sync.h"
#include "support/binance/binance_imitation.h"
#include "support/loopback.h"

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

// The ticker fallback asks the registered BinanceService, here over REST
// at the Binance imitation.
class TickerFallbackTest : public BinanceFuturesFallbackTest {
 protected:
  void SetUp() override {
    BinanceFuturesFallbackTest::SetUp();
    auto& r = ServiceRegistry::instance();
    http = &r.put(std::make_unique<HttpService>());
    http->proxyResolver().setInputs(test::isolatedInputs());
    http->proxyResolver().setSystemProxyReader(nullptr);
    test::awaitSync(http->init());
    r.put(std::make_unique<BinanceService>());
    test::installLandedExchanges();
    env.emplace(imitation.endpointEnvironment());
  }
  void TearDown() override {
    env.reset();
    test::pumpPending();
    BinanceFuturesFallbackTest::TearDown();
  }
  qsizetype tickerRequests() { return imitation.http().requestsTo(kTickerPath).size(); }
  void tick(qint64 ms = 2000) { advance(ms); }
  // The n-th request has been answered and its pass has ended.
  bool answered(qsizetype n) {
    return test::pumpUntil([&] { return tickerRequests() == n && !hub->binanceFuturesTickerFallbackBusy(); });
  }

  static inline const QString kTickerPath = QStringLiteral("/fapi/v1/ticker/24hr");
  test::BinanceImitation imitation;
  std::optional<test::ScopedEnv> env;
  HttpService* http = nullptr;
};

TEST_F(TickerFallbackTest, RestTickersEveryTwoSecondsWhileNoTickerFrameCame) {
  init();
  tick();
  ASSERT_TRUE(answered(1)) << "no ticker frame ever";
  tick();
  ASSERT_TRUE(answered(2));

  pushTickers("Binance", {{"BTCUSDT", 1}});
  tick(4000);
  EXPECT_EQ(tickerRequests(), 2) << "a ticker frame less than 5 s old";
  tick();
  ASSERT_TRUE(answered(3));

  // A slow answer is not asked again meanwhile.
  imitation.failNext(kTickerPath, test::HttpAnswer::json("[]").held());
  tick();
  ASSERT_TRUE(test::pumpUntil([&] { return imitation.http().heldCount() == 1; }));
  tick(6000);
  EXPECT_EQ(tickerRequests(), 4);
  imitation.http().releaseHeld();
  ASSERT_TRUE(answered(4));
  tick();
  ASSERT_TRUE(answered(5));

  config->marketMode().set(QStringLiteral("Spot"));
  EXPECT_FALSE(hub->binanceFuturesFallbacksRunning());
  tick(10'000);
  EXPECT_EQ(tickerRequests(), 5);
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
