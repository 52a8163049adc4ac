// Telling the order sent from another order that holds its client id.
#include "exchanges/shared/order_match.h"

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

using exchange_shared::OrderShape;
using exchange_shared::OrderSteps;

const OrderShape kSent{QStringLiteral("BTCUSDT"), QStringLiteral("BUY"), QStringLiteral("LIMIT"), 1.0, 100.0};

TEST(OrderMatch, AFoundOrderDiffersOnlyBeyondHalfAStepOrTick) {
  struct Case {
    const char* name;
    OrderShape sent;
    OrderShape found;
    OrderSteps steps;
    std::optional<QString> differs;
  };
  const auto foundWith = [](auto change) {
    OrderShape found = kSent;
    change(found);
    return found;
  };
  const OrderSteps steps{0.01, 0.1};
  const Case cases[] = {
      {"the same order, its words in other letters", kSent, foundWith([](OrderShape& f) {
         f.symbol = QStringLiteral("btcusdt");
         f.side = QStringLiteral("buy");
       }),
       steps, std::nullopt},
      {"a price within half a tick", kSent, foundWith([](OrderShape& f) { f.price = 100.04; }), steps, std::nullopt},
      {"a price half a tick and more away", kSent, foundWith([](OrderShape& f) { f.price = 100.06; }), steps,
       QStringLiteral("price")},
      {"a quantity a step away", kSent, foundWith([](OrderShape& f) { f.quantity = 1.01; }), steps,
       QStringLiteral("quantity")},
      {"no tick known: a billionth is the bound",
       kSent,
       foundWith([](OrderShape& f) { f.price = 100.001; }),
       {},
       QStringLiteral("price")},
      {"another side", kSent, foundWith([](OrderShape& f) { f.side = QStringLiteral("SELL"); }), steps,
       QStringLiteral("side")},
      {"another type", kSent, foundWith([](OrderShape& f) { f.type = QStringLiteral("MARKET"); }), steps,
       QStringLiteral("type")},
      {"a found row without the quantity sent", kSent, foundWith([](OrderShape& f) { f.quantity.reset(); }), steps,
       QStringLiteral("quantity")},
      {"what was not sent is not compared",
       OrderShape{QStringLiteral("BTCUSDT"), QString(), QStringLiteral("MARKET"), std::nullopt, std::nullopt},
       OrderShape{QStringLiteral("BTCUSDT"), QStringLiteral("SELL"), QStringLiteral("MARKET"), 0.37, 0.0}, steps,
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exchange_shared::shapeDifference(c.sent, c.found, c.steps), c.differs) << c.name;
  }
}

}  // namespace
}  // namespace kw
