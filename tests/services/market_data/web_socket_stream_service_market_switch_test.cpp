#include "services/market_data/web_socket_stream_service.h"

#include "services/market_data/market_hub_test_support.h"
#include "services/registered_services_test.h"
#include "services/settings/switch_overlay_builder.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Status = detail::MarketSwitchTaskStatus;

// The market-mode switch of the settings service with the real hub among
// its neighbours (the account sessions are not registered and are skipped).
class HubMarketSwitchTest : public test::RegisteredServicesTest<ConfigService> {
 protected:
  void SetUp() override {
    RegisteredServicesTest::SetUp();
    SwitchOverlayBuilder::install([](SwitchOverlayKind, const QString&) -> QObject* { return nullptr; });
    auto& r = ServiceRegistry::instance();
    r.put(std::make_unique<HomePresentationBridgeService>()).registerChartPresentation(board, boardLifetime);
    hub = &r.put(std::make_unique<WebSocketStreamService>());
    // Registered as start-up does, so the hub closes its sockets on a switch.
    registrations.install(QStringLiteral("ByBit"), {});
    UtilityServiceReaders readers;
    readers.defaultDataSource = [this]() -> std::optional<QString> { return config->defaultDataSource().current(); };
    readers.tradePlatformService = [this](const QString& name) -> TradePlatformService* {
      return name == QLatin1String("ByBit") ? &bybit : nullptr;
    };
    UtilityServiceBridge::install(std::move(readers));
    config->defaultDataSource().set(QStringLiteral("ByBit"));
    config->symbolListReady().set(true);
  }
  void TearDown() override {
    (*time).advance(60'000);
    SwitchOverlayBuilder::install({});
    boardLifetime.release();
    RegisteredServicesTest::TearDown();
  }

  ScopedManualTime time;
  test::ScopedRegistrations registrations;
  test::FakeExchange bybit{QStringLiteral("ByBit")};
  test::FakeBoard board;
  Lifetime boardLifetime;
  WebSocketStreamService* hub = nullptr;
};

TEST_F(HubMarketSwitchTest, TheQuoteAndSocketStepsSucceedAndTheHubFollowsTheNewMode) {
  ASSERT_TRUE(test::launch(hub->initInBackground())->done);
  auto subscribed = test::launch(hub->subscribeKline(QStringLiteral("BTCUSDT")));
  ASSERT_TRUE(subscribed->done);
  ASSERT_EQ(bybit.callCount("connectFuturesKlineWs"), 1);

  auto run = test::launch(ConfigService::changeMarketMode(QStringLiteral("Spot")));
  ASSERT_TRUE(test::pumpUntil([&] { return !config->marketModeSwitching().current(); }));
  test::pumpPending();
  std::vector<Status> statuses;
  for (const auto& row : config->marketModeSwitchTasks().items()) statuses.push_back(row.status);
  EXPECT_EQ(statuses, std::vector<Status>(6, Status::success));
  EXPECT_EQ(hub->klineRefCount(QStringLiteral("BTCUSDT"), QStringLiteral("15m")), 0)
      << "the board subscribes its new charts itself";
  EXPECT_GE(bybit.callCount("connectKlineWs"), 1);
  EXPECT_GE(bybit.callCount("connectMarketWs"), 1);
  EXPECT_GE(board.resets, 1);
  EXPECT_TRUE(hub->klineStreamReady());
}

}  // namespace
}  // namespace kw
