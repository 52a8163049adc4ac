#include "common/values/app_constants.h"
#include "exchanges/htx/futures/htx_futures_adapter.h"
#include "exchanges/htx/futures/htx_swap_submit.h"
#include "exchanges/htx/htx_service.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "support/event_turns.h"
#include "support/htx/htx_imitation_orders.h"
#include "support/htx/htx_signed_test.h"

#include <gtest/gtest.h>

// What follows an accepted swap order, against the imitation's book and
// the real order service: optimistic rows at once, then the pulls.
namespace kw {
namespace {

using test::HtxImitationOrders;

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

class HtxSwapFollowupsTest : public test::HtxSignedTest {
 protected:
  void SetUp() override {
    HtxSignedTest::SetUp();
    ServiceRegistry::instance().put(std::make_unique<WebSocketService>(WebSocketProxyHooks{}));
    htx = &ServiceRegistry::instance().put(std::make_unique<HtxService>());
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    orders->onInit();
    book.setAccount(kKey, {.uid = 7, .permission = "readOnly,trade"});
    putHtxAccount();
    config->futuresSymbolCatalog().assign({jsonValue(
        R"({"platform":"HTX","symbol":"BTC-USDT","mode":"USDT","extra":{"contract_size":0.001,"price_tick":0.1}})")});
  }
  void TearDown() override {
    htx->onClose();
    orders->onClose();
    AppConstants::apiAccount().assign({});
    HtxSignedTest::TearDown();
  }
  static OrderAccount account() {
    return {.platform = "HTX", .apiKey = SecretText(kKey), .apiSecret = SecretText(kSecret), .accountKey = "HTX:id:7"};
  }
  static OrderRequest order(OrderTypeKind type, OrderSide side, double quantity, std::optional<double> price = {},
                            std::optional<double> trigger = {}, const char* extra = "{}") {
    return {.platform = "HTX", .symbol = "BTCUSDT", .marketType = OrderMarketType::futures, .side = side,
            .type = type, .quantity = quantity, .referencePrice = price, .price = price, .triggerPrice = trigger,
            .extra = jsonValue(extra)};
  }
  OrderResult place(OrderRequest request) {
    const OrderResult result = run(adapter.submitOrder(account(), std::move(request)));
    EXPECT_TRUE(result.success) << result.message.value_or("").toStdString();
    return result;
  }
  // Lets the background pulls run to their end: loopback I/O and their
  // 250 ms spacing.
  void settle() {
    test::settleOnManualTime(time, [] { return false; }, 250, 8, [&] { return http->requestsInFlight() > 0; });
  }
  int callsTo(const char* tail) const {
    int n = 0;
    for (const test::HtxSignedCall& call : imitation.signedCalls()) n += call.path.endsWith(QLatin1String(tail));
    return n;
  }
  const Value* openRowOf(const QString& id) const {
    for (const Value& row : orders->futuresOpenOrders.items())
      if (row.value("orderId").toString() == id) return &row;
    return nullptr;
  }

  HtxImitationOrders book{imitation};
  HtxFuturesAdapter adapter;
  HtxService* htx = nullptr;
  OrderService* orders = nullptr;
};

TEST_F(HtxSwapFollowupsTest, AMarketOrderThatOpensShowsItsPositionAtOnce) {
  place(order(OrderTypeKind::market, OrderSide::buy, 0.01, 60000));
  ASSERT_EQ(orders->futuresPositions.size(), 1u);
  const Value& row = orders->futuresPositions.at(0);
  EXPECT_EQ(row.value("symbol").toString(), u"BTC-USDT");
  EXPECT_EQ(row.value("positionSide").toString(), u"LONG");
  EXPECT_EQ(row.value("qty"), Value(10.0));
  EXPECT_EQ(row.value("contractSize"), Value(0.001));
  EXPECT_EQ(row.value("accountKey").toString(), u"HTX:id:7");
  // A second long adds nothing; a market order without TP/SL pulls nothing.
  place(order(OrderTypeKind::market, OrderSide::buy, 0.02, 60000));
  settle();
  EXPECT_EQ(orders->futuresPositions.size(), 1u);
  EXPECT_EQ(callsTo("swap_cross_openorders"), 0);
  // A reduce-only order adds no position.
  OrderRequest closing = order(OrderTypeKind::market, OrderSide::sell, 0.01, 60000);
  closing.reduceOnly = true;
  place(closing);
  EXPECT_EQ(orders->futuresPositions.size(), 1u);
}

TEST_F(HtxSwapFollowupsTest, ALimitOrderIsPulledIntoTheOpenOrders) {
  const OrderResult result = place(order(OrderTypeKind::limit, OrderSide::buy, 0.005, 50000));
  const QString id = htx::extractOrderIdFromResultRaw(*result.raw).value_or(QString());
  ASSERT_FALSE(id.isEmpty());
  settle();
  EXPECT_GE(callsTo("swap_cross_openorders"), 1);
  ASSERT_FALSE(orders->futuresOpenOrders.empty());
  EXPECT_EQ(orders->futuresOpenOrders.at(0).value("symbol").toString(), u"BTC-USDT");
  EXPECT_EQ(orders->futuresOpenOrders.at(0).value("accountKey").toString(), u"HTX:id:7");
  EXPECT_NE(openRowOf(id), nullptr);
}

TEST_F(HtxSwapFollowupsTest, ATriggerOrderShowsAnOptimisticRowUntilHtxsOwnMergesIn) {
  place(order(OrderTypeKind::marketStopLoss, OrderSide::buy, 0.002, {}, 61000.04));
  ASSERT_EQ(orders->futuresOpenOrders.size(), 1u);
  const Value row = orders->futuresOpenOrders.at(0);
  EXPECT_EQ(row.value("status").toString(), u"NEW");
  EXPECT_EQ(row.value("isPlan"), Value(true));
  EXPECT_EQ(row.value("qty"), Value(2.0));
  EXPECT_EQ(row.value("stopPrice"), Value(61000.0));
  // The client id the order carried to HTX, so HTX's row is the same order.
  EXPECT_FALSE(row.value("clientOrderId").toString().isEmpty());
  settle();
  EXPECT_GE(callsTo("swap_cross_trigger_openorders"), 1);
  ASSERT_EQ(orders->futuresOpenOrders.size(), 1u);
  EXPECT_EQ(orders->futuresOpenOrders.at(0).value("__localOptimisticSubmit"), Value());
}

// An opening order's creation time becomes its position's open time when
// that position has none; one asked once per order.
TEST_F(HtxSwapFollowupsTest, AnOpeningOrdersCreationTimeBecomesThePositionsOpenTime) {
  orders->wsReplaceByAccount(orders->futuresPositions, "HTX:id:7",
                             OrderService::wsDecorateOrders({jsonValue(R"({"symbol":"BTC-USDT","positionSide":"SHORT","side":"SELL","qty":3})")},
                                                            "HTX:id:7", "main", "HTX"));
  time.advance(5000);
  place(order(OrderTypeKind::limit, OrderSide::sell, 0.005, 70000));
  settle();
  EXPECT_EQ(callsTo("swap_cross_order_info"), 1);
  const qint64 openTime = orders->futuresPositions.at(0).value("openTime").toInt();
  EXPECT_GT(openTime, 0);
  // A position that has an open time keeps it.
  place(order(OrderTypeKind::limit, OrderSide::sell, 0.005, 70000));
  settle();
  EXPECT_EQ(orders->futuresPositions.at(0).value("openTime").toInt(), openTime);
}

}  // namespace
}  // namespace kw
