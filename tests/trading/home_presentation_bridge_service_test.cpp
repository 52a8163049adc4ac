#include "trading/home_presentation_bridge_service.h"

#include "services/market_data/market_hub_test_support.h"
#include "services/transport/http_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::FakeBoard;

// The chart panels read the chart settings as they are made.
class HomePresentationBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    ServiceRegistry::instance().put(std::make_unique<ConfigService>());
  }
  void TearDown() override { ServiceRegistry::instance().reset(); }
};

TEST_F(HomePresentationBridgeTest, WithoutABoardNothingIsThereAndNothingHappens) {
  HomePresentationBridgeService bridge;
  const auto chart = test::boardChart("BTCUSDT", "15m", "Futures");
  ChartWindowModel& window = *chart;
  EXPECT_FALSE(bridge.hasChartPresentation());
  EXPECT_TRUE(bridge.chartWindowsSnapshot().empty());
  EXPECT_EQ(bridge.activeChartWindowKey(), QString());
  EXPECT_FALSE(bridge.isChartWindowActive(window));
  EXPECT_EQ(bridge.chartWindowKey(window), QStringLiteral("Futures_BTCUSDT_15m_"));
  EXPECT_TRUE(test::launch(bridge.refreshChartData(window))->done);
  EXPECT_TRUE(test::launch(bridge.resetChartsForMode())->done);
}

TEST_F(HomePresentationBridgeTest, TheRegisteredBoardAnswersUntilItsLifetimeEnds) {
  HomePresentationBridgeService bridge;
  FakeBoard board;
  auto& active = board.add("BTCUSDT", "15m");
  auto& other = board.add("ETHUSDT", "1h");
  {
    Lifetime registration;
    bridge.registerChartPresentation(board, registration);
    EXPECT_EQ(bridge.chartWindowsSnapshot(), (std::vector<ChartWindowModel*>{&active, &other}));
    EXPECT_EQ(bridge.chartWindowKey(active), QStringLiteral("Futures_BTCUSDT_15m"));
    EXPECT_FALSE(bridge.isChartWindowActive(active)) << "no active window";
    board.activeKey = QStringLiteral("Futures_BTCUSDT_15m");
    EXPECT_TRUE(bridge.isChartWindowActive(active));
    EXPECT_FALSE(bridge.isChartWindowActive(other));
    EXPECT_TRUE(test::launch(bridge.refreshChartData(other, false, true))->done);
    ASSERT_EQ(board.refreshes.size(), 1u);
    EXPECT_EQ(board.refreshes[0].window, &other);
    EXPECT_FALSE(board.refreshes[0].showLoading);
    EXPECT_TRUE(board.refreshes[0].preserveDataOnEmpty);
    EXPECT_TRUE(test::launch(bridge.resetChartsForMode())->done);
    EXPECT_EQ(board.resets, 1);
  }
  EXPECT_FALSE(bridge.hasChartPresentation());
  EXPECT_TRUE(bridge.chartWindowsSnapshot().empty());
}

TEST_F(HomePresentationBridgeTest, AnEarlierRegistrationEndingLeavesTheLaterOne) {
  FakeBoard first;
  FakeBoard second;
  second.add("BTCUSDT", "15m");
  Lifetime firstRegistration;
  Lifetime secondRegistration;
  {
    HomePresentationBridgeService bridge;
    bridge.registerChartPresentation(first, firstRegistration);
    bridge.registerChartPresentation(second, secondRegistration);
    firstRegistration.release();
    EXPECT_EQ(bridge.chartWindowsSnapshot().size(), 1u);
  }
  secondRegistration.release();  // after the bridge is gone: nothing to touch
}

}  // namespace
}  // namespace kw
