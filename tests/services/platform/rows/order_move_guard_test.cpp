#include "services/platform/rows/order_move_guard.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

Value row(std::initializer_list<std::pair<QString, Value>> fields) {
  Value map = Value::map();
  for (const auto& [key, value] : fields) map.insert(key, value);
  return map;
}

TEST(OrderMoveGuard, OneMovePerOrderUntilItsTicketGoes) {
  OrderMoveGuard guard;
  const Value order = row({{"symbol", "BTCUSDT"}, {"orderId", "11"}, {"clientOrderId", "c-11"}});
  std::optional<OrderMoveGuard::Ticket> first = guard.tryBegin(OrderMoveGuard::keysOf("acc", order));
  ASSERT_TRUE(first);
  // The same order named by its client id alone is still the same order.
  EXPECT_FALSE(guard.tryBegin(OrderMoveGuard::keysOf("acc", row({{"symbol", "BTCUSDT"}, {"clientOrderId", "c-11"}}))));
  // Another account, another symbol, another order: free.
  EXPECT_TRUE(guard.tryBegin(OrderMoveGuard::keysOf("other", order)));
  EXPECT_TRUE(guard.tryBegin(OrderMoveGuard::keysOf("acc", row({{"symbol", "ETHUSDT"}, {"orderId", "11"}}))));
  EXPECT_TRUE(guard.tryBegin(OrderMoveGuard::keysOf("acc", row({{"symbol", "BTCUSDT"}, {"orderId", "12"}}))));
  first.reset();
  EXPECT_TRUE(guard.tryBegin(OrderMoveGuard::keysOf("acc", order)));
}

TEST(OrderMoveGuard, ListsAndTriggerSlotsAreOneOrderWhateverTheirIds) {
  OrderMoveGuard guard;
  const auto legOf = [](const char* id) {
    return row({{"symbol", "BTCUSDT"}, {"orderId", id}, {"orderListId", "77"}});
  };
  auto held = guard.tryBegin(OrderMoveGuard::keysOf("acc", legOf("1")));
  ASSERT_TRUE(held);
  EXPECT_FALSE(guard.tryBegin(OrderMoveGuard::keysOf("acc", legOf("2"))));
  // -1 is Binance's "no list".
  auto loose = guard.tryBegin(OrderMoveGuard::keysOf("acc", row({{"symbol", "BTCUSDT"}, {"orderId", "3"},
                                                                  {"orderListId", -1}})));
  ASSERT_TRUE(loose);
  EXPECT_TRUE(guard.tryBegin(OrderMoveGuard::keysOf("acc", row({{"symbol", "BTCUSDT"}, {"orderId", "4"},
                                                                 {"orderListId", -1}}))));

  const auto trigger = [](const char* id, double stop) {
    return row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"side", "SELL"}, {"type", "STOP_LOSS_LIMIT"},
                {"orderId", id}, {"qty", 0.5}, {"price", 95}, {"stopPrice", stop}});
  };
  auto moving = guard.tryBegin(OrderMoveGuard::keysOf("acc", trigger("20", 100)));
  ASSERT_TRUE(moving);
  // The replacement placed meanwhile has new ids but the same slot.
  EXPECT_FALSE(guard.tryBegin(OrderMoveGuard::keysOf("acc", trigger("21", 102))));
}

TEST(OrderMoveGuard, ExtendTakesOnlyFreeKeysAndNothingWithoutKeys) {
  OrderMoveGuard guard;
  EXPECT_FALSE(guard.tryBegin({}));
  EXPECT_TRUE(OrderMoveGuard::keysOf("", row({{"orderId", "1"}})).isEmpty());
  auto a = guard.tryBegin({"k1"});
  auto b = guard.tryBegin({"k2"});
  ASSERT_TRUE(a && b);
  a->extend({"k2", "k3"});
  EXPECT_EQ(a->keys(), (QSet<QString>{"k1", "k3"}));
  b.reset();
  // b's key is free again though a tried to take it.
  EXPECT_TRUE(guard.tryBegin({"k2"}));
  // A ticket that outlives its guard releases nothing and does not crash.
  auto orphan = std::make_unique<OrderMoveGuard>();
  auto kept = orphan->tryBegin({"x"});
  orphan.reset();
  kept.reset();
}

}  // namespace
}  // namespace kw
