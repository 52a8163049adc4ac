#include "exchanges/bitget/futures/bitget_futures_pushes.h"

#include "common/i18n/translation.h"
#include "exchanges/bitget/bitget_order_test.h"
#include "services/order/order_service.h"
#include "foundation/json_reader.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

// Recorded private-socket frames through the futures push handling into the
// real order service.
namespace kw {
namespace {

class BitgetFuturesPushesTest : public test::BitgetOrderTest {
 protected:
  void SetUp() override {
    BitgetOrderTest::SetUp();
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
  }
  void push(const char* frame) {
    bitget::handleFuturesPush(kAccount, test::fixture(QStringLiteral("bitget"), QStringLiteral("ws_futures_private"),
                                                      QString::fromLatin1(frame)),
                              *orders);
  }
  ValueList rowsOf(const ObservableList<Value>& list) const {
    ValueList out;
    for (const Value& row : list.items()) {
      if (row.value(QStringLiteral("accountKey")).toString() == kAccount) out.push_back(row);
    }
    return out;
  }
  double heldQty() const {
    const ValueList rows = rowsOf(orders->futuresPositions);
    return rows.empty() ? 0 : rows.front().value(QStringLiteral("qty")).toDouble();
  }

  static inline const QString kAccount = QStringLiteral("acct-1");
  OrderService* orders = nullptr;
};

TEST_F(BitgetFuturesPushesTest, PositionSnapshotsReplaceTheirProductTypeAndAZeroTotalRemovesTheRow) {
  push("positions_snapshot");
  ASSERT_EQ(rowsOf(orders->futuresPositions).size(), 1u);
  const Value row = rowsOf(orders->futuresPositions).front();
  EXPECT_EQ(row.value(QStringLiteral("positionSide")).toString(), QStringLiteral("LONG"));
  EXPECT_DOUBLE_EQ(row.value(QStringLiteral("margin")).toDouble(), 9.5);
  EXPECT_EQ(row.value(QStringLiteral("platform")).toString(), QStringLiteral("Bitget"));
  push("positions_closed");
  EXPECT_TRUE(rowsOf(orders->futuresPositions).empty());
  push("positions_snapshot");
  push("positions_empty");
  EXPECT_TRUE(rowsOf(orders->futuresPositions).empty());
}

TEST_F(BitgetFuturesPushesTest, RepeatedFillPushesMoveThePositionOnce) {
  push("positions_snapshot");  // a long of 1
  // A closing fill of 0.4, pushed twice: 0.6 is left, once.
  push("order_close_partial");
  push("order_close_partial");
  EXPECT_NEAR(heldQty(), 0.6, 1e-12);
  ASSERT_EQ(rowsOf(orders->futuresOpenOrders).size(), 1u);

  // An opening fill of 0.5 grows the held 0.6 to 1.1, once.
  push("order_open_filled");
  push("order_open_filled");
  EXPECT_NEAR(heldQty(), 1.1, 1e-12);
  EXPECT_DOUBLE_EQ(rowsOf(orders->futuresPositions).front().value(QStringLiteral("openAvgPrice")).toDouble(), 110);
  // The filled order is history, not open.
  const ValueList history = rowsOf(orders->futuresHistoryOrders);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history.front().value(QStringLiteral("orderId")).toString(), QStringLiteral("2002"));
}

TEST_F(BitgetFuturesPushesTest, APlanPushAsAnObjectIsAnOpenPlanOrderAndOtherFramesChangeNothing) {
  push("plan_live");
  const ValueList open = rowsOf(orders->futuresOpenOrders);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open.front().value(QStringLiteral("typeLabel")).toString(), tr(QStringLiteral("plan_market_label")));
  for (const char* text : {R"("pong")", R"({"event":"subscribe","arg":{"instType":"USDT-FUTURES","channel":"positions"}})",
                           R"({"event":"login","code":0})", R"({"arg":{"channel":"account"},"data":[{"x":1}]})"}) {
    bitget::handleFuturesPush(kAccount, json::parseText(QString::fromUtf8(text)).value, *orders);
  }
  EXPECT_EQ(rowsOf(orders->futuresOpenOrders).size(), 1u);
  EXPECT_TRUE(rowsOf(orders->futuresPositions).empty());
}

TEST_F(BitgetFuturesPushesTest, TheFillOfAnOrderWhosePositionThisTerminalShowedAlreadyDoesNotGrowItAgain) {
  // What an accepted opening order of 0.5 left (clientOid c2).
  orders->wsReplaceByAccount(orders->futuresPositions, kAccount,
                             OrderService::wsDecorateOrders({json::parseText(QStringLiteral(
                                                                 R"({"symbol":"BTCUSDT","side":"BUY","positionSide":"LONG","qty":0.5,"optimisticClientOrderId":"c2"})"))
                                                                 .value},
                                                            kAccount, kAccount, QStringLiteral("Bitget")));
  push("order_open_filled");
  EXPECT_NEAR(heldQty(), 0.5, 1e-12);
}

TEST(BitgetFuturesFill, TheCumulativeFillOfARow) {
  const std::pair<const char*, double> rows[] = {{R"({"executedQty":0.4,"qty":1,"status":"PARTIALLY_FILLED"})", 0.4},
                                                 {R"({"executedQty":0,"qty":1,"status":"FILLED"})", 1},
                                                 {R"({"executedQty":0,"qty":1,"status":"LIVE"})", 0}};
  for (const auto& [row, fill] : rows) EXPECT_DOUBLE_EQ(bitget::orderFill(json::parseText(QString::fromUtf8(row)).value), fill) << row;
}

}  // namespace
}  // namespace kw
