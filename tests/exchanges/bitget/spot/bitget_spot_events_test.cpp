#include "common/i18n/translation.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bitget/spot/bitget_spot_rows.h"

#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/service_registry.h"
#include "services/order/order_service.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value jsonValue(const char* text) { return json::parseText(QString::fromUtf8(text)).value; }

TEST(BitgetSpotRows, SizesInTheBaseOrTheQuoteCoin) {
  struct Case {
    const char* record;
    double qty, quoteQty;
  };
  const Case cases[] = {
      // A quote-sized plan order: 100 USDT at 25000.
      {R"({"planType":"total","size":"100","price":"25000","orderType":"market"})", 0.004, 100},
      {R"({"size":"0.5","price":"20000"})", 0.5, 10000},
      {R"({"size":"0.5"})", 0.5, 0},
      {R"({"newSize":"0.2","size":"4000","price":"20000"})", 0.2, 4000},
      {R"({"size":"50","sizeUnit":"USDT","price":"25"})", 2, 50},
  };
  for (const Case& c : cases) {
    const Value row = bitget::mapSpotOrder(jsonValue(c.record), false);
    EXPECT_NEAR(row.value(QStringLiteral("qty")).toDouble(), c.qty, 1e-12) << c.record;
    EXPECT_NEAR(row.value(QStringLiteral("quoteQty")).toDouble(), c.quoteQty, 1e-9) << c.record;
  }
  EXPECT_TRUE(bitget::isActiveSpotOrderStatus(QStringLiteral("not-trigger")));
  EXPECT_TRUE(bitget::isActiveSpotOrderStatus(QStringLiteral("not trigger")));
  EXPECT_FALSE(bitget::isActiveSpotOrderStatus(QStringLiteral("cancelled")));
  const Value trade = bitget::mapSpotTrade(jsonValue(R"({"baseVolume":"0.5","fillPrice":"30000","tradeId":"7"})"));
  EXPECT_EQ(trade.value(QStringLiteral("quoteQty")).toDouble(), 15000);
}

TEST(BitgetSpotRows, TheAmendGuardNeedsAnIdOrAMatchingQuantity) {
  const Value held = jsonValue(R"({"accountKey":"acct-1","platform":"Bitget","__localOptimisticAmend":true,
      "symbol":"BTCUSDT","orderId":"9","clientOrderId":"c9","side":"BUY","type":"LIMIT","price":28000,"qty":0.03})");
  struct Case {
    const char* label;
    const char* heldChange;  // merged over the held row
    const char* pushed;
    bitget::AmendMatch match;
  };
  using M = bitget::AmendMatch;
  const Case cases[] = {
      {"same id", "{}", R"({"orderId":"9"})", M::sameId},
      {"same client id", "{}", R"({"orderId":"10","clientOrderId":"c9"})", M::sameId},
      {"same values", "{}", R"({"orderId":"10","symbol":"btcusdt","side":"BUY","type":"LIMIT","price":28000,"qty":0.03})",
       M::sameValues},
      {"other price", "{}", R"({"orderId":"10","symbol":"BTCUSDT","side":"BUY","type":"LIMIT","price":28000.001,"qty":0.03})",
       M::none},
      {"other quantity", "{}", R"({"orderId":"10","symbol":"BTCUSDT","side":"BUY","type":"LIMIT","price":28000,"qty":0.04})",
       M::none},
      {"held without quantity", R"({"qty":null})",
       R"({"orderId":"10","symbol":"BTCUSDT","side":"BUY","type":"LIMIT","price":28000,"qty":0.03})", M::none},
      {"other account", R"({"accountKey":"acct-2"})", R"({"orderId":"9"})", M::none},
      {"not being amended", R"({"__localOptimisticAmend":false})", R"({"orderId":"9"})", M::none},
  };
  for (const Case& c : cases) {
    Value row = held.shallowCopy();
    const Value change = jsonValue(c.heldChange);
    for (const auto& [key, value] : change.asMap()) {
      if (value.isNull()) row.remove(key);
      else row.insert(key, value);
    }
    EXPECT_EQ(bitget::spotAmendMatch(QStringLiteral("acct-1"), {row}, jsonValue(c.pushed)), c.match) << c.label;
  }
}

// Recorded frames of the spot private socket through the service into the
// real order service.
class BitgetSpotEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = ServiceRegistry::instance();
    orders = &r.put(std::make_unique<OrderService>());
    service = &r.put(std::make_unique<BitGetService>());
  }
  void TearDown() override { ServiceRegistry::instance().reset(); }
  void push(const char* variant) {
    const Value frame = test::fixture(QStringLiteral("bitget"), QStringLiteral("ws_spot_orders"), QString::fromLatin1(variant));
    service->handleUserWsEvent(kAccount, WebSocketFrame(json::writeText(frame)), false);
  }
  static std::vector<Value> rowsOf(const ObservableList<Value>& list) { return list.items(); }
  std::optional<Value> openRow(const QString& orderId) const {
    for (const Value& row : orders->spotOpenOrders.items())
      if (row.value(QStringLiteral("orderId")).toString() == orderId) return row;
    return std::nullopt;
  }
  // A row held open; `amended` as the modify path leaves one.
  void holdRow(const char* fields, bool amended) {
    Value row = jsonValue(fields);
    if (amended) row.insert(QStringLiteral("__localOptimisticAmend"), true);
    const ValueList decorated = OrderService::wsDecorateOrders({row}, kAccount, kAccount, QStringLiteral("Bitget"));
    orders->wsUpsertOrderByAccount(orders->spotOpenOrders, kAccount, decorated.front());
  }

  static inline const QString kAccount = QStringLiteral("acct-1");
  OrderService* orders = nullptr;
  BitGetService* service = nullptr;
};

TEST_F(BitgetSpotEventsTest, AnOrderMovesFromOpenToHistoryAndEachFillIsATrade) {
  push("new_limit");
  ASSERT_TRUE(openRow(QStringLiteral("1001")));
  EXPECT_EQ(openRow(QStringLiteral("1001"))->value(QStringLiteral("typeLabel")).toString(), tr(QStringLiteral("limit_label")));
  push("partial_fill");
  EXPECT_EQ(openRow(QStringLiteral("1001"))->value(QStringLiteral("status")).toString(), QStringLiteral("PARTIALLY_FILLED"));
  push("filled");
  EXPECT_FALSE(openRow(QStringLiteral("1001")));
  EXPECT_EQ(orders->spotHistoryOrders.items().size(), 1u);
  // Both fills reach the trades; the order service keeps one row per order.
  ASSERT_EQ(orders->spotHistoryTrades.items().size(), 1u);
  EXPECT_EQ(orders->spotHistoryTrades.items().front().value(QStringLiteral("tradeId")).toString(), QStringLiteral("t-2"));
  push("plan_live");
  const std::optional<Value> plan = openRow(QStringLiteral("2001"));
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->value(QStringLiteral("triggerPrice")).toDouble(), 2500);
  EXPECT_EQ(plan->value(QStringLiteral("typeLabel")).toString(), tr(QStringLiteral("conditional_limit_order_label")));
  EXPECT_NEAR(plan->value(QStringLiteral("qty")).toDouble(), 0.04, 1e-12);
  // Frames that are no spot order event change nothing.
  const size_t open = orders->spotOpenOrders.items().size();
  service->handleUserWsEvent(kAccount, WebSocketFrame(QStringLiteral("{\"event\":\"subscribe\"}")), false);
  service->handleUserWsEvent(kAccount, WebSocketFrame(QStringLiteral("not json")), false);
  EXPECT_EQ(orders->spotOpenOrders.items().size(), open);
}

TEST_F(BitgetSpotEventsTest, PushesNeverOverwriteAnAmendmentInFlight) {
  struct Case {
    const char* label;
    const char* amended;  // the held row of the amendment
    const char* variant;
    std::optional<bool> pushedOrderStaysOpen;  // order 4001 held open beside it, when set
  };
  const Case cases[] = {
      {"finished, same id", R"({"symbol":"BTCUSDT","orderId":"3001","side":"BUY","type":"LIMIT","price":29500,"qty":0.02})",
       "amended_cancelled", std::nullopt},
      {"live with the old price, same id",
       R"({"symbol":"BTCUSDT","orderId":"3001","side":"BUY","type":"LIMIT","price":29500,"qty":0.02})",
       "amended_live_old_price", std::nullopt},
      {"finished, same values", R"({"symbol":"BTCUSDT","orderId":"9","side":"BUY","type":"LIMIT","price":28000,"qty":0.03})",
       "other_without_ids", std::nullopt},
  };
  for (const Case& c : cases) {
    orders->spotOpenOrders.clear();
    holdRow(c.amended, true);
    if (c.pushedOrderStaysOpen) {
      holdRow(R"({"symbol":"BTCUSDT","orderId":"4001","side":"BUY","type":"LIMIT","price":28000,"qty":0.03})", false);
    }
    const QString amendedId = jsonValue(c.amended).value(QStringLiteral("orderId")).toString();
    push(c.variant);
    const std::optional<Value> held = openRow(amendedId);
    ASSERT_TRUE(held) << c.label;
    EXPECT_TRUE(held->value(QStringLiteral("__localOptimisticAmend")).toBool()) << c.label;
    EXPECT_EQ(held->value(QStringLiteral("price")).toDouble(), jsonValue(c.amended).value(QStringLiteral("price")).toDouble())
        << c.label;
    if (c.pushedOrderStaysOpen) {
      EXPECT_EQ(openRow(QStringLiteral("4001")).has_value(), *c.pushedOrderStaysOpen) << c.label;
    }
  }
}

}  // namespace
}  // namespace kw
