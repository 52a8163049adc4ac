#include "trading/presentation/home_presentation_bridge_service.h"

#include "trading/presentation/trade_line_pending_display_bridge.h"
#include "trading/trade_lines/pending_spot_tpsl_display.h"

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

// A board that records interval changes.
class IntervalBoard : public FakeBoard {
 public:
  void changeChartInterval(ChartWindowModel& window, const QString& interval) override {
    changes.emplace_back(&window, interval);
  }
  std::vector<std::pair<ChartWindowModel*, QString>> changes;
};

TEST_F(HomePresentationBridgeTest, AnIntervalChangeByKeyReachesTheFirstPanelOfThatKey) {
  HomePresentationBridgeService bridge;
  IntervalBoard board;
  EXPECT_FALSE(bridge.changeChartIntervalByKey(QStringLiteral("1h"), QStringLiteral("Futures_BTCUSDT_15m")))
      << "no board";
  auto& first = board.add("BTCUSDT", "15m");
  board.add("BTCUSDT", "15m");
  auto& other = board.add("ETHUSDT", "15m");
  Lifetime registration;
  bridge.registerChartPresentation(board, registration);
  struct Case {
    const char* interval;
    const char* key;
    ChartWindowModel* changed;
  };
  const std::vector<Case> cases = {
      {" 1h ", "  Futures_BTCUSDT_15m ", &first},
      {"4h", "Futures_ETHUSDT_15m", &other},
      {"1h", "   ", nullptr},
      {" ", "Futures_BTCUSDT_15m", nullptr},
      {"1h", "Futures_SOLUSDT_15m", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    board.changes.clear();
    EXPECT_EQ(bridge.changeChartIntervalByKey(QString::fromUtf8(c.interval), QString::fromUtf8(c.key)),
              c.changed != nullptr);
    if (!c.changed) {
      EXPECT_TRUE(board.changes.empty());
      continue;
    }
    ASSERT_EQ(board.changes.size(), 1u);
    EXPECT_EQ(board.changes[0].first, c.changed);
    EXPECT_EQ(board.changes[0].second, QString::fromUtf8(c.interval).trimmed());
  }
  bridge.unregisterChartPresentation();
  EXPECT_FALSE(bridge.hasChartPresentation());
  EXPECT_FALSE(bridge.changeChartIntervalByKey(QStringLiteral("1h"), QStringLiteral("Futures_BTCUSDT_15m")));
  registration.release();  // the replaced registration's end touches nothing
}

// The positions panel's side of the bridge, recording what reaches it.
class FakeDataList : public HomeDataListPresentation {
 public:
  void clearPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSlClear clear) override {
    cleared.emplace_back(row, clear);
  }
  QCoro::Task<void> resetDataListForMarketMode(QString mode) override {
    modes.push_back(mode);
    co_return;
  }
  void setPendingSpotOpenOrderTpSl(const Value& row, PendingSpotTpSl prices) override { set.emplace_back(row, prices); }

  std::vector<std::pair<Value, PendingSpotTpSlClear>> cleared;
  std::vector<std::pair<Value, PendingSpotTpSl>> set;
  QStringList modes;
};

TEST_F(HomePresentationBridgeTest, ThePositionsPanelIsReachedOnlyWhileRegistered) {
  HomePresentationBridgeService bridge;
  FakeDataList panel;
  const Value row = Value::object({{"orderId", "7"}, {"symbol", "BTCUSDT"}});
  const auto callAll = [&] {
    bridge.setPendingSpotOpenOrderTpSl(row, PendingSpotTpSl{110.0, std::nullopt});
    bridge.clearPendingSpotOpenOrderTpSl(row, PendingSpotTpSlClear{false, true});
    EXPECT_TRUE(test::launch(bridge.resetDataListForMarketMode(QStringLiteral("futures")))->done);
  };
  callAll();
  EXPECT_TRUE(panel.set.empty() && panel.cleared.empty() && panel.modes.isEmpty()) << "nothing before registration";

  {
    Lifetime registration;
    bridge.registerDataListPresentation(panel, registration);
    EXPECT_TRUE(bridge.hasDataListPresentation());
    EXPECT_FALSE(bridge.hasChartPresentation()) << "the chart slots are apart";
    callAll();
    ASSERT_EQ(panel.set.size(), 1u);
    EXPECT_EQ(panel.set[0].first, row);
    EXPECT_EQ(panel.set[0].second.takeProfit, 110.0);
    EXPECT_EQ(panel.set[0].second.stopLoss, std::nullopt);
    ASSERT_EQ(panel.cleared.size(), 1u);
    EXPECT_FALSE(panel.cleared[0].second.takeProfit);
    EXPECT_TRUE(panel.cleared[0].second.stopLoss);
    EXPECT_EQ(panel.modes, QStringList{QStringLiteral("futures")});
  }
  EXPECT_FALSE(bridge.hasDataListPresentation());
  callAll();
  EXPECT_EQ(panel.set.size(), 1u);

  Lifetime again;
  bridge.registerDataListPresentation(panel, again);
  bridge.unregisterDataListPresentation();
  callAll();
  EXPECT_EQ(panel.set.size(), 1u);
}


TEST_F(HomePresentationBridgeTest, TheChartsPendingSpotValuesReachThePanelThroughTheRegisteredBridge) {
  const TradeLineEntity row = TradeLineEntity::fromRaw(Value::object({{"orderId", "9"}, {"symbol", "ETHUSDT"}}));
  // What start-up installs for the chart windows.
  TradeLinePendingDisplayBridge::install();
  const PendingSpotTpSlDisplay& display = PendingSpotTpSlDisplay::installed();
  ASSERT_TRUE(display.set && display.clear);
  // No bridge service: nothing happens and nothing is raised.
  display.set(row, 90.0, 120.0);
  display.clear(row, true, false);

  auto& bridge = ServiceRegistry::instance().put(std::make_unique<HomePresentationBridgeService>());
  FakeDataList panel;
  Lifetime registration;
  bridge.registerDataListPresentation(panel, registration);
  display.set(row, 90.0, std::nullopt);
  display.clear(row, true, false);
  ASSERT_EQ(panel.set.size(), 1u);
  EXPECT_EQ(panel.set[0].first, row.row);
  EXPECT_EQ(panel.set[0].second.stopLoss, 90.0) << "the stop loss comes first";
  EXPECT_EQ(panel.set[0].second.takeProfit, std::nullopt);
  ASSERT_EQ(panel.cleared.size(), 1u);
  EXPECT_TRUE(panel.cleared[0].second.stopLoss);
  EXPECT_FALSE(panel.cleared[0].second.takeProfit);
}

}  // namespace
}  // namespace kw
