// A strategy order end to end: the trading gateway, the order service, the
// Binance futures adapter and the loopback Binance imitation.
#include "blueprint_app/services/gateway/blueprint_live_runtime_gateway.h"
#include "blueprint_app/services/gateway/binance_live_order_fixture.h"

#include <algorithm>

namespace kw {
namespace {

using test::BinanceMarket;

const QString kMount = QStringLiteral("mount-e2e-7");

class LiveGatewayBinanceTest : public test::BinanceLiveOrderFixture {
 protected:
  // The open-order rows a refresh would store for the account.
  void listOpenOrdersFromTheExchange() {
    ValueList rows;
    for (const auto& order : binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true))
      rows.push_back(Value::object({{QStringLiteral("accountKey"), QStringLiteral("Binance:id:1")},
                                    {QStringLiteral("platform"), QStringLiteral("Binance")},
                                    {QStringLiteral("symbol"), order.symbol},
                                    {QStringLiteral("orderId"), QString::number(order.orderId)},
                                    {QStringLiteral("clientOrderId"), order.clientOrderId},
                                    {QStringLiteral("type"), order.type}}));
    orders->futuresOpenOrders.assign(rows);
  }

  // The mount's live context on the account's BTCUSDT futures.
  runtime::BlueprintRuntimeGatewayContext liveContext() {
    return gateway.resolveContext(Value::object({{QStringLiteral("accountKey"), kAccountKey},
                                                 {QStringLiteral("mountId"), kMount},
                                                 {QStringLiteral("marketType"), QStringLiteral("futures")},
                                                 {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")}}),
                                  QStringLiteral("live"), state);
  }

  BlueprintLiveRuntimeGateway gateway;
  Value state = Value::map();
};

TEST_F(LiveGatewayBinanceTest, AMountsOrderIsPlacedRecordedAndCancelledWhileAManualOrderStays) {
  OrderRequest manual{.platform = QStringLiteral("Binance"), .symbol = QStringLiteral("BTCUSDT"),
                      .marketType = OrderMarketType::futures, .side = OrderSide::buy, .type = OrderTypeKind::limit,
                      .quantity = 1, .price = 90.0};
  manual.clientOrderId = QStringLiteral("manual-1");
  ASSERT_TRUE(runBySeconds(adapter->submitOrder(account, manual)).success);

  const auto context = liveContext();
  ASSERT_EQ(context.mountId, kMount);
  const auto placed = runBySeconds(gateway.submitLiveOrder({.context = context,
                                                            .intentId = "buy-dip",
                                                            .kind = "place_limit",
                                                            .price = 95.0,
                                                            .quantity = 1.0,
                                                            .side = "BUY",
                                                            .symbol = "BTCUSDT"}));
  ASSERT_TRUE(placed.accepted) << placed.reason.toStdString();
  EXPECT_EQ(placed.status, QStringLiteral("LIVE_ACCEPTED"));

  const auto open = binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true);
  ASSERT_EQ(open.size(), 2);
  const QString clientId = open[1].clientOrderId;
  EXPECT_TRUE(clientId.startsWith(QStringLiteral("zqb_ounte2e7_"))) << clientId.toStdString();
  const ValueList rows = test::awaitSync(database->getBlueprintLiveOrders(10, kMount));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("clientOrderId"), Value(clientId));
  EXPECT_EQ(rows[0].value("status"), Value("LIVE_ACCEPTED"));
  EXPECT_EQ(rows[0].value("exchangeOrderId"), Value(QString::number(open[1].orderId)));

  listOpenOrdersFromTheExchange();
  const auto cancelled =
      runBySeconds(gateway.cancelAllLiveOrders({.context = context, .intentId = "flat", .symbol = "BTCUSDT"}));
  EXPECT_EQ(cancelled.status, QStringLiteral("LIVE_CANCELLED")) << cancelled.reason.toStdString();
  EXPECT_EQ(cancelled.raw.value("total"), Value(1));
  const auto left = binance.ordersOf(BinanceMarket::UsdtFutures, kKey, true);
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].clientOrderId, QStringLiteral("manual-1"));
  const ValueList after = test::awaitSync(database->getBlueprintLiveOrders(10, kMount));
  EXPECT_EQ(after.at(0).value("status"), Value("LIVE_CANCELLED"));
}

// A strategy's order sized in USDT goes out in BTC, cut to the symbol's
// step of 0.01: its record shows what went out, long before a fill says so.
TEST_F(LiveGatewayBinanceTest, AStrategyOrdersRecordShowsTheQuantitySent) {
  const Value steps = Value::object(
      {{QStringLiteral("symbolMeta"),
        Value::object({{QStringLiteral("extra"),
                        Value::object({{QStringLiteral("LOT_SIZE"),
                                        Value::object({{QStringLiteral("stepSize"), QStringLiteral("0.01")}})}})}})}});
  const struct {
    const char* intent;
    double amount;
    double price;
    double sent;
  } cases[] = {{"buy-200", 200, 100, 2}, {"buy-250", 250, 120, 2.08}};
  const auto context = liveContext();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.intent);
    const auto placed = runBySeconds(gateway.submitLiveOrder({.context = context,
                                                              .extra = steps,
                                                              .intentId = QString::fromLatin1(c.intent),
                                                              .kind = "place_limit",
                                                              .quantityUnit = "quote",
                                                              .price = c.price,
                                                              .quantity = c.amount,
                                                              .side = "BUY",
                                                              .symbol = "BTCUSDT"}));
    ASSERT_TRUE(placed.accepted) << placed.reason.toStdString();

    const auto open = futuresOrders(true);
    ASSERT_FALSE(open.isEmpty());
    EXPECT_EQ(open.back().quantity.toDouble(), c.sent) << open.back().quantity.toStdString();
    const ValueList rows = test::awaitSync(database->getBlueprintLiveOrders(10, kMount));
    const auto record = std::find_if(rows.begin(), rows.end(), [&open](const Value& row) {
      return row.value("clientOrderId") == Value(open.back().clientOrderId);
    });
    ASSERT_NE(record, rows.end());
    EXPECT_EQ(record->value("status"), Value("LIVE_ACCEPTED"));
    EXPECT_EQ(record->value("quantity").toDouble(), c.sent);
  }
}

}  // namespace
}  // namespace kw
