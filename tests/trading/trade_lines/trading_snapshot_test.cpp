#include "trading/trade_lines/trading_snapshot.h"

#include "trading/trade_lines/trade_line_entity.h"

#include "common/values/app_constants.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "trade_line_test_rows.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::tradeRow;

TEST(TradingSnapshotTest, IdentitiesTakeTheFirstNonBlankAlias) {
  const struct {
    const char* name;
    Value row;
    const char* orderId;
    const char* symbol;
    const char* positionSide;
  } cases[] = {
      {"a null order id falls to ordId", tradeRow({{"orderId", Value()}, {"ordId", 123}}), "123", "", ""},
      {"a blank order id falls to ordId", tradeRow({{"orderId", "  "}, {"ordId", "A1"}}), "A1", "", ""},
      {"a zero order id stands", tradeRow({{"orderId", 0}, {"ordId", "A1"}}), "0", "", ""},
      {"rawSymbol wins and is normalised", tradeRow({{"rawSymbol", "btc-usdt-swap"}, {"symbol", "ETH-USDT"}}), "",
       "BTCUSDT", ""},
      {"position side upper-cased", tradeRow({{"positionSide", " long "}}), "", "", "LONG"},
  };
  for (const auto& c : cases) {
    const UnifiedOrder order = UnifiedOrder::fromRaw(c.row, OrderMarketType::futures);
    EXPECT_EQ(order.orderId(), QString::fromLatin1(c.orderId)) << c.name;
    EXPECT_EQ(order.symbol(), QString::fromLatin1(c.symbol)) << c.name;
    EXPECT_EQ(order.positionSide(), QString::fromLatin1(c.positionSide)) << c.name;
  }
  const UnifiedOrder order = UnifiedOrder::fromRaw(
      tradeRow({{"platform", "okx"}, {"accountKey", "A"}, {"symbol", "BTCUSDT"}, {"ordId", 5}, {"clOrdId", "c5"}}),
      OrderMarketType::spot);
  EXPECT_EQ(order.debugDescribeIdentity(),
            QStringLiteral("platform=OKX accountKey=A symbol=BTCUSDT marketType=spot orderId=5 clientOrderId=c5 "
                           "groupKey="));
}

TEST(TradingSnapshotTest, TheLineEntityReadsPricesAsTextAndKeepsThePositionSidesCase) {
  const TradeLineEntity entity = TradeLineEntity::fromRaw(
      tradeRow({{"positionSide", "long"}, {"tpOrdPx", "0"}, {"tpTriggerPx", "25000"}, {"slOrdPx", "90"},
                {"slTriggerPx", 91.5}, {"ordPx", " 7 "}, {"algoClOrdId", "x_sl"}, {"rawSymbol", "eth-usdt-swap"}}));
  EXPECT_EQ(entity.positionSide(), QStringLiteral("long"));
  EXPECT_EQ(UnifiedPosition::fromRaw(entity.row).positionSide(), QStringLiteral("LONG"));
  EXPECT_EQ(entity.takeProfitPriceText(), QStringLiteral("0"));
  EXPECT_EQ(entity.stopLossPriceText(), QStringLiteral("91.5"));
  EXPECT_EQ(entity.orderPriceText(), QStringLiteral("7"));
  EXPECT_EQ(entity.clientAlgoId(), QStringLiteral("x_sl"));
  EXPECT_EQ(entity.symbol(), QStringLiteral("ETHUSDT"));
}

class OrderServiceSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceRegistry::instance().reset();
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    AppConstants::apiAccount().assign({});
  }
  void TearDown() override {
    AppConstants::apiAccount().assign({});
    ServiceRegistry::instance().reset();
  }
  OrderService* orders = nullptr;
};

TEST_F(OrderServiceSnapshotTest, ASnapshotKeepsTheRowsOfItsMomentAndItsAccount) {
  Value mine = tradeRow({{"accountKey", "A"}, {"symbol", "BTCUSDT"}, {"price", 1}});
  orders->spotOpenOrders.assign({mine, tradeRow({{"accountKey", "a"}, {"symbol", "BTCUSDT"}})});
  orders->futuresPositions.assign({tradeRow({{"accountKey", " A "}, {"symbol", "ETHUSDT"}})});
  const TradingSnapshot snapshot = OrderServiceTradingSnapshotGateway::instance().buildSnapshot(QStringLiteral(" A "));
  mine.insert(QStringLiteral("price"), 2);
  orders->spotOpenOrders.assign({});
  ASSERT_EQ(snapshot.spotOpenOrders().size(), 1u);
  EXPECT_EQ(snapshot.spotOpenOrders()[0].raw().value(QStringLiteral("price")).toInt(), 1);
  EXPECT_EQ(snapshot.futuresPositions().size(), 1u) << "the row's key is trimmed too";
  EXPECT_TRUE(OrderServiceTradingSnapshotGateway::instance().buildSnapshot(std::nullopt).spotOpenOrders().empty());
  orders->spotOpenOrders.assign({tradeRow({{"accountKey", "A"}}), tradeRow({{"accountKey", "B"}})});
  EXPECT_EQ(OrderServiceTradingSnapshotGateway::instance().buildSnapshot(QStringLiteral(" ")).spotOpenOrders().size(),
            2u);
}

TEST_F(OrderServiceSnapshotTest, WithoutAnAccountServiceTheFirstActiveAccountIsCurrent) {
  AppConstants::apiAccount().assign({tradeRow({{"id", 1}, {"status", 0}}), tradeRow({{"id", 2}, {"status", "1"}}),
                                     tradeRow({{"id", 3}, {"status", 1}})});
  EXPECT_EQ(OrderServiceTradingSnapshotGateway::instance().resolveCurrentAccountKey(), QStringLiteral("id:2"));
  AppConstants::apiAccount().assign({tradeRow({{"id", 1}, {"status", 0}})});
  EXPECT_EQ(OrderServiceTradingSnapshotGateway::instance().resolveCurrentAccountKey(), std::nullopt);
}

TEST(TradingSnapshotGatewayTest, AChartFollowsTheCurrentAccountUnlessOneOtherHoldsItsRows) {
  const auto position = [](const char* account, const char* symbol) {
    return tradeRow({{"accountKey", account}, {"symbol", symbol}, {"positionSide", "LONG"}});
  };
  const TradeLineQuery futures{QStringLiteral("BTCUSDT"), QStringLiteral("FUTURES"), QStringLiteral("usdt")};
  const struct {
    const char* name;
    std::optional<QString> current;
    ValueList positions;
    std::optional<QString> account;
  } cases[] = {
      {"current, nothing held", QStringLiteral("A"), {}, QStringLiteral("A")},
      {"current holds rows too", QStringLiteral("A"), {position("B", "BTCUSDT"), position("A", "BTCUSDT")},
       QStringLiteral("A")},
      {"one other account holds the rows", QStringLiteral(" A "), {position("B", "BTCUSDT")}, QStringLiteral("B")},
      {"two other accounts", QStringLiteral("A"), {position("B", "BTCUSDT"), position("D", "BTCUSDT")},
       QStringLiteral("A")},
      {"no current, one holder", std::nullopt, {position("B", "BTCUSDT"), position("B", "BTCUSDT")},
       QStringLiteral("B")},
      {"no current, two holders", std::nullopt, {position("B", "BTCUSDT"), position("D", "BTCUSDT")}, std::nullopt},
      {"other symbols and modes do not count", QStringLiteral("A"),
       {position("B", "ETHUSDT"), tradeRow({{"accountKey", "C"}, {"symbol", "BTCUSDT"}, {"mode", "COIN"}})},
       QStringLiteral("A")},
  };
  for (const auto& c : cases) {
    test::RowsSnapshotGateway gateway;
    gateway.current = c.current;
    gateway.positions = c.positions;
    EXPECT_EQ(gateway.resolveTradeLineAccountKey(futures), c.account) << c.name;
  }
  test::RowsSnapshotGateway gateway;
  gateway.spot = {tradeRow({{"accountKey", "B"}, {"symbol", "BTCUSDT"}})};
  EXPECT_TRUE(gateway.buildCurrentAccountSnapshot().spotOpenOrders().empty()) << "no current account, no rows";
  gateway.current = QStringLiteral(" B ");
  EXPECT_EQ(gateway.buildCurrentAccountSnapshot().spotOpenOrders().size(), 1u);
  EXPECT_TRUE(gateway.collectTradeLineAccountKeys({QStringLiteral("--"), QStringLiteral("Spot"), {}}).isEmpty());
  EXPECT_EQ(gateway.collectTradeLineAccountKeys({QStringLiteral("btc-usdt"), QStringLiteral("Spot"), {}}),
            QStringList{QStringLiteral("B")});
}

}  // namespace
}  // namespace kw
