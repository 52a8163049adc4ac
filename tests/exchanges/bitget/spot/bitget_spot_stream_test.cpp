#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/spot/bitget_spot_adapter.h"

#include "foundation/json_reader.h"
#include "services/order/order_service.h"
#include "services/transport/web_socket_service.h"
#include "support/bitget/bitget_imitation_private.h"
#include "support/bitget/bitget_market_fixture.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::BitgetOrderKind;

// A spot account's private socket logged in and subscribed on the
// imitation, its pushes handed to the service as the account's session
// does, and orders placed through the spot adapter.
class BitgetSpotStreamTest : public test::BitgetMarketTest<> {
 protected:
  void SetUp() override {
    BitgetMarketTest::SetUp();
    bitget.addKey("the-key", "the-secret", "the-phrase");
    orders = &ServiceRegistry::instance().put(std::make_unique<OrderService>());
    adapter = std::make_unique<BitgetSpotAdapter>([](const QString&) {
      return std::optional<Value>(json::parseText(QStringLiteral(R"({"extra":{"volumePlace":4,"pricePlace":2}})")).value);
    });
    const QString key = service->buildUserWsKey(kAccount, false);
    run(WebSocketService::to().connect(key, BitGetService::resolveUserWsUrl(), BitGetService::socketOptions(false)));
    WebSocketService::to().stream(key)->listen(
        WebSocketFrameStream::Listener{[this](const WebSocketFrame& frame) { service->handleUserWsEvent(kAccount, frame, false); },
                                       [](std::exception_ptr) {}, [] {}},
        listening);
    run(service->initUserWs(account.apiKey, account.apiPassphrase, account.apiSecret, false, key));
    settle([this] { return account_.privateSubscriptions().size() >= 3; });
  }
  void TearDown() override {
    listening.release();
    adapter.reset();
    BitgetMarketTest::TearDown();
  }
  std::optional<Value> openRow(const QString& orderId) const {
    for (const Value& row : orders->spotOpenOrderRows())
      if (row.value(QStringLiteral("orderId")).toString() == orderId) return row;
    return std::nullopt;
  }
  void pushAndSettle(const QString& orderId) {
    ASSERT_EQ(account_.pushSpotOrder("the-key", orderId), 1);
    settle([&] { return false; }, 20);
  }

  static inline const QString kAccount = QStringLiteral("acct-1");
  test::BitgetPrivateImitation account_{bitget};
  OrderAccount account{QStringLiteral("Bitget"), SecretText(QStringLiteral("the-key")),
                       SecretText(QStringLiteral("the-secret")), SecretText(QStringLiteral("the-phrase")), kAccount};
  OrderService* orders = nullptr;
  std::unique_ptr<BitgetSpotAdapter> adapter;
  Lifetime listening;
};

TEST_F(BitgetSpotStreamTest, AnOptimisticRowConvergesOnThePushesAndItsFillMovesItToTheHistory) {
  EXPECT_TRUE(account_.privateSubscriptions().contains(QStringLiteral("SPOT/orders/default")));
  OrderRequest request;
  request.platform = QStringLiteral("Bitget");
  request.symbol = QStringLiteral("BTCUSDT");
  request.type = OrderTypeKind::limit;
  request.quantity = 0.01;
  request.price = 60000;
  const OrderResult placed = run(adapter->submitOrder(account, request));
  ASSERT_TRUE(placed.success);
  const QString orderId = placed.raw->value(QStringLiteral("data")).value(QStringLiteral("orderId")).toString();
  ASSERT_TRUE(openRow(orderId));
  EXPECT_TRUE(openRow(orderId)->value(QStringLiteral("__localOptimisticSubmit")).toBool());

  pushAndSettle(orderId);
  ASSERT_TRUE(openRow(orderId));
  EXPECT_FALSE(openRow(orderId)->value(QStringLiteral("__localOptimisticSubmit")).toBool());
  EXPECT_EQ(orders->spotOpenOrderRows().size(), 1u);

  test::BitgetOrder* held = bitget.orders().find("the-key", BitgetOrderKind::Spot, orderId, {});
  held->state = QStringLiteral("filled");
  held->filled = QStringLiteral("0.01");
  pushAndSettle(orderId);
  EXPECT_FALSE(openRow(orderId));
  EXPECT_EQ(orders->spotHistoryOrders.items().size(), 1u);
  ASSERT_EQ(orders->spotHistoryTrades.items().size(), 1u);
  EXPECT_EQ(orders->spotHistoryTrades.items().front().value(QStringLiteral("qty")).toDouble(), 0.01);
}

}  // namespace
}  // namespace kw
