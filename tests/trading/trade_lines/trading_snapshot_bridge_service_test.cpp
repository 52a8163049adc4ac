#include "trading/trade_lines/trading_snapshot_bridge_service.h"

#include "common/values/app_constants.h"
#include "services/order/order_service.h"
#include "services/settings/config_service.h"

#include <gtest/gtest.h>

#include <functional>

namespace kw {
namespace {

Value order(const QString& accountKey, const QString& symbol, const QString& id, const QString& platform = "BINANCE") {
  return Value::object({{"accountKey", accountKey}, {"platform", platform}, {"symbol", symbol}, {"orderId", id}});
}

Value account(int id, int status) {
  return Value::object({{"id", id}, {"platform", "Binance"}, {"name", QStringLiteral("acc%1").arg(id)}, {"status", status}});
}

class TradingSnapshotBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = ServiceRegistry::instance();
    r.reset();
    AppConstants::apiAccount().clear();
    r.put(std::make_unique<ConfigService>());
    orders = &r.put(std::make_unique<OrderService>());
    bridge = &r.put(std::make_unique<TradingSnapshotBridgeService>());
  }
  void TearDown() override {
    ServiceRegistry::instance().reset();
    AppConstants::apiAccount().clear();
  }

  OrderService* orders = nullptr;
  TradingSnapshotBridgeService* bridge = nullptr;
};

TEST_F(TradingSnapshotBridgeTest, EachChangeRaisesItsMarketsCounterOnce) {
  struct Case {
    const char* name;
    std::function<void(OrderService&)> change;
    int futures;
    int spot;
  };
  const std::vector<Case> cases = {
      {"futures position pushed", [](OrderService& o) { o.futuresPositions.append(order("id:1", "BTCUSDT", "")); }, 1, 0},
      {"futures open order", [](OrderService& o) { o.futuresOpenOrders.append(order("id:1", "BTCUSDT", "7")); }, 1, 0},
      {"spot open order", [](OrderService& o) { o.spotOpenOrders.append(order("id:1", "ETHUSDT", "8")); }, 0, 1},
      {"account added", [](OrderService&) { AppConstants::apiAccount().append(account(1, 1)); }, 1, 1},
      {"account removed", [](OrderService&) { AppConstants::apiAccount().clear(); }, 1, 1},
      {"history order", [](OrderService& o) { o.futuresHistoryOrders.append(order("id:1", "BTCUSDT", "9")); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int futures = bridge->futuresVersion().current();
    const int spot = bridge->spotVersion().current();
    c.change(*orders);
    EXPECT_EQ(bridge->futuresVersion().current() - futures, c.futures);
    EXPECT_EQ(bridge->spotVersion().current() - spot, c.spot);
  }
}

TEST_F(TradingSnapshotBridgeTest, TheComparisonIsPublishedBeforeTheCounterMoves) {
  AppConstants::apiAccount().assign({account(1, 1)});
  QString seenAtBump;
  Lifetime watch;
  bridge->futuresVersion().changes([&](const int&) { seenAtBump = bridge->comparisonText().current(); }, watch);
  orders->futuresOpenOrders.append(order("id:1", "BTCUSDT", "1"));
  EXPECT_TRUE(seenAtBump.contains(QLatin1String("scope=id:1"))) << seenAtBump.toStdString();
  EXPECT_TRUE(seenAtBump.contains(QLatin1String(" futuresOrderRaw=1 futuresOrderUnified=1 ")))
      << seenAtBump.toStdString();
  ASSERT_TRUE(bridge->comparison().current().has_value());
  EXPECT_EQ(bridge->comparison().current()->futuresOrderRawCount, 1);
}

TEST_F(TradingSnapshotBridgeTest, ClosingStopsTheCounters) {
  bridge->onClose();
  orders->futuresOpenOrders.append(order("id:1", "BTCUSDT", "1"));
  AppConstants::apiAccount().append(account(1, 1));
  EXPECT_EQ(bridge->futuresVersion().current(), 0);
  EXPECT_EQ(bridge->spotVersion().current(), 0);
}

TEST_F(TradingSnapshotBridgeTest, VersionSignalFollowsTheMarketType) {
  const std::vector<std::pair<QString, bool>> cases = {
      {" futures ", true}, {"FUTURES", true}, {"Spot", false}, {"", false}, {"futures-usdt", false}};
  for (const auto& [type, futures] : cases) {
    ObservableValue<int>* expected = futures ? &bridge->futuresVersion() : &bridge->spotVersion();
    EXPECT_EQ(&bridge->versionSignalForMarketType(type), expected) << type.toStdString();
  }
}

TEST_F(TradingSnapshotBridgeTest, WithoutACurrentAccountEveryAccountIsCompared) {
  orders->spotOpenOrders.assign({order("id:1", "ETHUSDT", "1"), order("id:2", "ETHUSDT", "2")});
  orders->futuresPositions.assign({order("id:2", "BTCUSDT", "")});
  const TradingSnapshotComparison all = TradingSnapshotBridgeService::compareCurrentAccountSnapshot();
  EXPECT_EQ(all.spotRawCount, 2);
  EXPECT_EQ(all.futuresPositionRawCount, 1);
  EXPECT_TRUE(all.isClean());
  EXPECT_EQ(all.toDebugString(),
            QStringLiteral("[TradingSnapshot][compare] scope=all-accounts spotRaw=2 spotUnified=2 invalidSpot=0 "
                           "futuresOrderRaw=0 futuresOrderUnified=0 invalidFuturesOrder=0 futuresPositionRaw=1 "
                           "futuresPositionUnified=1 invalidFuturesPosition=0 clean=true issues=none"));

  AppConstants::apiAccount().assign({account(1, 0), account(2, 1)});
  const TradingSnapshotComparison second = TradingSnapshotBridgeService::compareCurrentAccountSnapshot();
  EXPECT_EQ(second.accountKey, QStringLiteral("id:2"));
  EXPECT_EQ(second.spotRawCount, 1);
  ASSERT_EQ(second.spotOpenOrders.size(), 1u);
  EXPECT_EQ(second.spotOpenOrders[0].value("orderId"), Value(QStringLiteral("2")));
}

TEST_F(TradingSnapshotBridgeTest, InvalidRecordsAreCountedAndTheFirstSixDescribed) {
  ValueList spot;
  for (int i = 0; i < 10; ++i) spot.push_back(order("id:1", "", QString::number(i)));
  orders->spotOpenOrders.assign(std::vector<Value>(spot.begin(), spot.end()));
  orders->futuresOpenOrders.assign({order("", "BTCUSDT", "f1"), order("id:1", "BTCUSDT", "f2", "")});
  orders->futuresPositions.assign({order("id:1", "BTCUSDT", "")});
  const TradingSnapshotComparison c = TradingSnapshotBridgeService::compareSnapshot(std::nullopt);
  EXPECT_EQ(c.invalidSpotCount, 10);
  EXPECT_EQ(c.invalidFuturesOrderCount, 2);
  EXPECT_EQ(c.invalidFuturesPositionCount, 0);
  ASSERT_EQ(c.issues.size(), 6);
  for (const QString& issue : c.issues) EXPECT_TRUE(issue.startsWith(QLatin1String("spot-open-order:")));
  EXPECT_EQ(c.issues[0], QStringLiteral("spot-open-order:platform=BINANCE accountKey=id:1 symbol= marketType=spot "
                                        "orderId=0 clientOrderId= groupKey="));
  EXPECT_FALSE(c.isClean());
  EXPECT_FALSE(c.hasCountMismatch());
}

TEST_F(TradingSnapshotBridgeTest, ACountMismatchIsNotClean) {
  TradingSnapshotComparison c;
  c.spotRawCount = 1;
  EXPECT_TRUE(c.hasCountMismatch());
  EXPECT_FALSE(c.isClean());
  EXPECT_TRUE(c.toDebugString().contains(QLatin1String(" spotRaw=1 spotUnified=0 ")));
}

}  // namespace
}  // namespace kw
