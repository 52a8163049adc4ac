// The depth window's controller over the real hub, BinanceService and
// WebSocketService, the exchange table pointed at the loopback Binance.
#include "pages/window/depth/depth_controller.h"

#include "common/utils/utility_service_bridge.h"
#include "exchanges/binance/binance_service.h"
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
#include "support/binance/binance_imitation.h"
#include "support/loopback.h"
#include "support/scoped_env.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using test::BinanceImitation;
using test::BinanceMarket;
using test::pumpUntil;

using Levels = std::vector<DepthLevelModel>;

class DepthOnBinanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    http = &test::putIsolatedHttpService();
    auto& r = ServiceRegistry::instance();
    config = &r.put(std::make_unique<ConfigService>());
    r.put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    r.put(std::make_unique<BinanceService>());
    r.put(std::make_unique<StreamService>());
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    installTradePlatformBindings();
    test::installLandedExchanges();
    test::awaitSync(http->init());
    env.emplace(binance.endpointEnvironment());
    config->defaultDataSource().set(QStringLiteral("Binance"));
    config->marketMode().set(QStringLiteral("Futures"));
    binance.setDepth(BinanceMarket::UsdtFutures, "BTCUSDT",
                     {100, {{"99", "1"}, {"98", "2"}}, {{"101", "1.5"}, {"102", "4"}}});
    // The window opens from a chart, whose candles keep the socket open.
    auto subscribed = test::launch(hub->subscribeKline(QStringLiteral("BTCUSDT"), QStringLiteral("1m")));
    ASSERT_TRUE(pumpUntil([&] { return subscribed->done && binance.subscriptions(-1).contains("btcusdt@kline_1m"); }));
  }
  void TearDown() override {
    if (controller) controller->onClose();
    controller.reset();
    ServiceRegistry::instance().reset();
    test::pumpPending();
    env.reset();
    UtilityServiceBridge::reset();
  }

  DepthController& open() {
    controller = std::make_unique<DepthController>();
    controller->setOrderData(QStringLiteral("USDT"), QStringLiteral("BTCUSDT"), QStringLiteral("Futures"));
    controller->onInit();
    return *controller;
  }
  // Loopback I/O lands; manual time moves only once nothing is on the wire.
  bool settle(const std::function<bool()>& done, qint64 stepMs = 50) {
    return test::settleOnManualTime(*time, done, stepMs, 100, [&] { return http->requestsInFlight() > 0; });
  }
  bool depthSubscribed() {
    return pumpUntil([&] { return binance.subscriptions(-1).contains("btcusdt@depth"); });
  }
  // Pushes an update and waits for its frame, then lets both 200 ms
  // coalescing steps (the hub's and the window's) run.
  bool push(qint64 first, qint64 last, const test::BinanceLevels& bids, const test::BinanceLevels& asks) {
    int frames = 0;
    Lifetime counting;
    BinanceService::to().futuresKlineStream()->listen([&](const WebSocketFrame&) { ++frames; }, counting);
    if (binance.pushDepthUpdate(BinanceMarket::UsdtFutures, "BTCUSDT", first, last, bids, asks) != 1) return false;
    return pumpUntil([&] { return frames > 0; });
  }
  void coalesce() {
    time->advance(DepthController::kFlushDelayMs);
    time->advance(DepthController::kFlushDelayMs);
  }
  Levels bids() const { return controller->depthBook().current()->bids; }
  Levels asks() const { return controller->depthBook().current()->asks; }

  ScopedManualTime time;
  BinanceImitation binance;
  std::optional<test::ScopedEnv> env;
  test::ScopedLocale locale{kLocaleEnUs};
  HttpService* http = nullptr;
  ConfigService* config = nullptr;
  WebSocketStreamService* hub = nullptr;
  std::unique_ptr<DepthController> controller;
};

TEST_F(DepthOnBinanceTest, TheSnapshotThenEveryPushedIncrementInArrivalOrder) {
  DepthController& c = open();
  EXPECT_TRUE(c.isLoading().current());
  ASSERT_TRUE(settle([&] { return !c.isLoading().current(); }));
  ASSERT_TRUE(c.depthBook().current());
  EXPECT_EQ(bids(), (Levels{{99, 1}, {98, 2}}));
  EXPECT_EQ(asks(), (Levels{{101, 1.5}, {102, 4}}));
  EXPECT_EQ(c.loadError().current(), std::nullopt);
  ASSERT_TRUE(depthSubscribed());

  // Two increments within one coalescing period: both count, the later
  // quantity of a price wins, a zero removes the price.
  ASSERT_TRUE(push(101, 103, {{"99", "3"}, {"97", "5"}}, {{"101", "0"}}));
  ASSERT_TRUE(push(104, 106, {{"97", "6"}}, {{"103", "1"}}));
  coalesce();
  EXPECT_EQ(bids(), (Levels{{99, 3}, {98, 2}, {97, 6}}));
  EXPECT_EQ(asks(), (Levels{{102, 4}, {103, 1}}));
  EXPECT_EQ(c.depthBook().current()->lastUpdateId, 106);

  // An update the book already holds (an older id) changes nothing.
  ASSERT_TRUE(push(90, 95, {{"99", "42"}}, {}));
  coalesce();
  EXPECT_EQ(bids(), (Levels{{99, 3}, {98, 2}, {97, 6}}));
}

TEST_F(DepthOnBinanceTest, UpdatesBeforeTheSnapshotWaitAndOnlyThoseNewerThanItApply) {
  // The snapshot (id 100) is held until three updates are in, each handed
  // on by the hub in a flush of its own.
  binance.failNext("/fapi/v1/depth",
                   test::HttpAnswer::json(R"({"lastUpdateId":100,"bids":[["99","1"],["98","2"]],"asks":[["101","1.5"]]})")
                       .held());
  DepthController& c = open();
  ASSERT_TRUE(depthSubscribed());
  ASSERT_TRUE(pumpUntil([&] { return binance.http().heldCount() == 1; }));
  const auto pushAlone = [&](qint64 first, qint64 last, const test::BinanceLevels& bids) {
    if (!push(first, last, bids, {})) return false;
    time->advance(DepthController::kFlushDelayMs);
    test::pumpPending();
    return true;
  };
  ASSERT_TRUE(pushAlone(90, 100, {{"99", "42"}}));  // already in the snapshot
  ASSERT_TRUE(pushAlone(101, 102, {{"97", "5"}}));
  ASSERT_TRUE(pushAlone(103, 104, {{"98", "0"}, {"97", "6"}}));
  EXPECT_TRUE(c.isLoading().current());
  EXPECT_EQ(c.waitingUpdateCount(), 3u);

  binance.http().releaseHeld();
  ASSERT_TRUE(settle([&] { return !c.isLoading().current(); }, 0));
  EXPECT_EQ(bids(), (Levels{{99, 1}, {97, 6}}));
  EXPECT_EQ(asks(), (Levels{{101, 1.5}}));
  EXPECT_EQ(c.depthBook().current()->lastUpdateId, 104);
  EXPECT_EQ(c.waitingUpdateCount(), 0u);
}

TEST_F(DepthOnBinanceTest, AGapInTheNumberingTakesANewSnapshotAndKeepsWhatFollows) {
  DepthController& c = open();
  ASSERT_TRUE(settle([&] { return !c.isLoading().current(); }));
  ASSERT_TRUE(depthSubscribed());
  ASSERT_TRUE(push(101, 103, {{"99", "3"}}, {}));
  coalesce();
  ASSERT_EQ(c.depthBook().current()->lastUpdateId, 103);
  const int requests = binance.http().requestsTo("/fapi/v1/depth").size();

  // 104 ... 109 never came; the exchange's book has moved on meanwhile.
  binance.setDepth(BinanceMarket::UsdtFutures, "BTCUSDT", {111, {{"99", "7"}, {"96", "1"}}, {{"101", "2"}}});
  ASSERT_TRUE(push(110, 112, {{"96", "4"}}, {{"105", "1"}}));
  coalesce();
  EXPECT_EQ(c.resyncCount(), 1);
  ASSERT_TRUE(settle([&] { return c.depthBook().current()->lastUpdateId == 112; }, 0));
  EXPECT_EQ(binance.http().requestsTo("/fapi/v1/depth").size(), requests + 1);
  EXPECT_EQ(bids(), (Levels{{99, 7}, {96, 4}})) << "the new snapshot with the update that followed the gap";
  EXPECT_EQ(asks(), (Levels{{101, 2}, {105, 1}}));

  // Increments go on from there.
  ASSERT_TRUE(push(113, 114, {{"99", "0"}}, {}));
  coalesce();
  EXPECT_EQ(bids(), (Levels{{96, 4}}));
  EXPECT_EQ(c.resyncCount(), 1);
}

TEST_F(DepthOnBinanceTest, AFailedSnapshotIsShownAndTriedAgainAfterAGrowingPause) {
  binance.failNext("/fapi/v1/depth", BinanceImitation::error(400, -1121, "Invalid symbol."), 2);
  DepthController& c = open();
  ASSERT_TRUE(settle([&] { return c.loadError().current().has_value(); }, 0));
  EXPECT_TRUE(c.isLoading().current()) << "no empty book shown as loaded";
  EXPECT_EQ(c.snapshotAttempts(), 1);
  EXPECT_TRUE(c.isRetryPending());

  time->advance(DepthController::kFirstRetryDelayMs - 1);
  EXPECT_EQ(c.snapshotAttempts(), 1);
  time->advance(1);
  EXPECT_EQ(c.snapshotAttempts(), 2);
  ASSERT_TRUE(settle([&] { return c.isRetryPending(); }, 0));
  EXPECT_TRUE(c.loadError().current().has_value());

  // The second pause is twice the first; then the book comes.
  time->advance(2 * DepthController::kFirstRetryDelayMs - 1);
  EXPECT_EQ(c.snapshotAttempts(), 2);
  time->advance(1);
  ASSERT_TRUE(settle([&] { return !c.isLoading().current(); }, 0));
  EXPECT_EQ(c.snapshotAttempts(), 3);
  EXPECT_EQ(c.loadError().current(), std::nullopt);
  EXPECT_EQ(bids(), (Levels{{99, 1}, {98, 2}}));
  EXPECT_FALSE(c.isRetryPending());
}

TEST_F(DepthOnBinanceTest, ADataSourceNoExchangeServesIsShownInsteadOfLoadingForEver) {
  config->defaultDataSource().set(QStringLiteral("Nowhere"));
  DepthController& c = open();
  ASSERT_TRUE(settle([&] { return c.loadError().current().has_value(); }, 0));
  EXPECT_TRUE(c.loadError().current()->contains(QStringLiteral("Nowhere"))) << c.loadError().current()->toStdString();
  EXPECT_TRUE(c.isLoading().current());
  EXPECT_TRUE(c.isRetryPending());

  config->defaultDataSource().set(QStringLiteral("Binance"));
  time->advance(DepthController::kFirstRetryDelayMs);
  ASSERT_TRUE(settle([&] { return !c.isLoading().current(); }, 0));
  EXPECT_EQ(bids(), (Levels{{99, 1}, {98, 2}}));
}

TEST_F(DepthOnBinanceTest, CloseUnsubscribesTheChannelAndStopsListening) {
  DepthController& c = open();
  ASSERT_TRUE(settle([&] { return !c.isLoading().current(); }));
  ASSERT_TRUE(depthSubscribed());
  const DepthBookModel before = *c.depthBook().current();
  c.onClose();
  EXPECT_TRUE(pumpUntil([&] { return !binance.subscriptions(-1).contains("btcusdt@depth"); }))
      << binance.subscriptions(-1).join(u' ').toStdString();
  EXPECT_TRUE(binance.subscriptions(-1).contains("btcusdt@kline_1m")) << "the chart's stream stays";
  EXPECT_EQ(*c.depthBook().current(), before);
  EXPECT_FALSE(c.isFlushPending());
  EXPECT_FALSE(c.isRetryPending());
}

}  // namespace
}  // namespace kw
