/*
 * Pins how spot trades take missing fields from the orders they belong to, and how two reports of
 * one order merge. A trade finds its order by symbol and order id, or by client id, and then only
 * its blank fields are filled and its type gets a label. The lookup behind this lays open orders
 * over history, and the row merge used for collapsing lists follows a similar rule: the later
 * report wins unless its value is blank, zero or poorer.
 */
#include "services/platform/rows/order_trade_enrichment.h"

#include "support/scoped_locale.h"
#include "support/value_copies.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using Enrich = OrderTradeEnrichment;

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

class OrderTradeEnrichmentTest : public ::testing::Test {
 protected:
  // Type labels depend on the language, and the tables expect English ones such as "Limit Stop
  // Loss", so each test runs with this locale held.
  test::ScopedLocale locale{kLocaleEnUs};
};

TEST_F(OrderTradeEnrichmentTest, ATradeTakesWhatItLacksFromItsOrder) {
  // Each case pairs one order with one trade and checks one field. Ids match across types, as the
  // number 7 and the text "7" do. In the average price case both rows have a price of 0, which
  // counts as missing, so avgPrice "101.5" is read and stored as the number 101.5.
  const struct {
    const char* name;
    Value order;
    Value trade;
    QString key;
    Value expected;
  } cases[] = {
      {"type and its label from a Binance order",
       row({{"symbol", "BTCUSDT"}, {"orderId", 7}, {"type", "LIMIT"}}),
       row({{"symbol", "BTCUSDT"}, {"orderId", "7"}}), "type", "LIMIT"},
      {"the label follows the copied type",
       row({{"symbol", "BTCUSDT"}, {"orderId", 7}, {"type", "LIMIT"}}),
       row({{"symbol", "BTCUSDT"}, {"orderId", "7"}}), "typeLabel", "Limit"},
      {"price from the average when the order price is 0",
       row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"price", 0}, {"avgPrice", "101.5"}}),
       row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"price", 0}}), "price", 101.5},
      {"a side of -- is blank", row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"side", "BUY"}}),
       row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"side", "--"}}), "side", "BUY"},
      {"a side the trade has stays", row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"side", "BUY"}}),
       row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"side", "SELL"}}), "side", "SELL"},
      {"matched by client id when the order id is empty",
       row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"clientOrderId", "c1"}, {"side", "BUY"}}),
       row({{"symbol", "BTCUSDT"}, {"orderId", " "}, {"clientOrderId", "c1"}}), "side", "BUY"},
      {"BTC-USDT matches BTCUSDT", row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"side", "BUY"}}),
       row({{"symbol", "btc-usdt"}, {"orderId", "7"}}), "side", "BUY"},
      {"quantity read from text", row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"executedQty", "0.5"}}),
       row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"qty", "0"}}), "qty", 0.5},
      {"an unmatched trigger trade gets its label only",
       row({{"symbol", "ETHUSDT"}, {"orderId", "1"}}),
       row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"type", "STOP_LOSS_LIMIT"}}), "typeLabel", "Limit Stop Loss"},
      {"a trigger limit type", row({{"symbol", "ETHUSDT"}, {"orderId", "1"}}),
       row({{"symbol", "BTCUSDT"}, {"orderType", "trigger_limit"}}), "typeLabel", "Conditional limit order"},
      {"an unknown type labels as itself", row({{"symbol", "ETHUSDT"}, {"orderId", "1"}}),
       row({{"symbol", "BTCUSDT"}, {"type", "oco"}}), "typeLabel", "OCO"},
  };
  for (const auto& c : cases) {
    const ValueList out = Enrich::enrichSpotTradeRowsWithOrderMeta({c.order}, {c.trade}, {});
    // Stops here on a wrong count, since the checks below index out[0].
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].value(c.key), c.expected) << c.name;
    EXPECT_TRUE(test::writesStayInTheCopy(out[0], c.trade)) << c.name;
  }
}

TEST_F(OrderTradeEnrichmentTest, WithoutAnyOrderTheTradesComeBackAsTheyWere) {
  const ValueList trades{row({{"symbol", "BTCUSDT"}, {"type", "STOP_LOSS_LIMIT"}})};
  // The only order given has no symbol, so it cannot be matched to anything and counts as no
  // order. The result differs from an unmatched trade in the table above: that one still gets its
  // typeLabel, while here the same row comes back without one.
  const ValueList out = Enrich::enrichSpotTradeRowsWithOrderMeta({}, trades, {row({{"orderId", "no symbol"}})});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].sameRef(trades[0]));
  EXPECT_FALSE(out[0].contains(QStringLiteral("typeLabel")));
}

TEST_F(OrderTradeEnrichmentTest, OpenOrdersMergeOverHistoryWithoutErasingItsAmounts) {
  // History goes first and open orders second. Both rows are order 7: the status NEW of the open
  // order replaces FILLED, but its quoteQty of "0" counts as missing and leaves the 50 from
  // history.
  const Enrich::Lookup lookup = Enrich::buildSpotOrderMetaLookup(
      {row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"quoteQty", 50}, {"status", "FILLED"}})},
      {row({{"symbol", "BTCUSDT"}, {"orderId", "7"}, {"quoteQty", "0"}, {"status", "NEW"}})});
  // Entries are keyed by symbol and order id with a bar between them.
  const Value merged = lookup.value(QStringLiteral("BTCUSDT|7"));
  EXPECT_EQ(merged.value(QStringLiteral("quoteQty")), Value(50.0));
  EXPECT_EQ(merged.value(QStringLiteral("status")), Value("NEW"));
}

TEST_F(OrderTradeEnrichmentTest, APoorerReportKeepsTheRicherIdsPricesLabelAndFlags) {
  // The earlier, richer report, shared by all cases. Its stopPrice is the text "95" while the
  // merged value is expected as the number 95, so a price that is kept is also turned into a
  // number.
  const Value existing = row({{"orderId", "9"}, {"clientAlgoId", "ca"}, {"stopPrice", "95"}, {"typeLabel", "Take profit market"},
                              {"isPlan", true}, {"price", 100}});
  // A client algo id of one space counts as blank, and a trigger of "0" as missing. The plain
  // label "Limit" does not replace a more telling one, but "Stop" does. The text "true" is not
  // taken as a flag, so the boolean stays. A plain field such as price moves from 100 to 101.
  const struct {
    const char* name;
    Value incoming;
    QString key;
    Value expected;
  } cases[] = {
      {"a blank id", row({{"clientAlgoId", " "}}), "clientAlgoId", "ca"},
      {"a zero trigger", row({{"stopPrice", "0"}}), "stopPrice", 95.0},
      {"a plain limit label", row({{"typeLabel", "Limit"}}), "typeLabel", "Take profit market"},
      {"another label wins", row({{"typeLabel", "Stop"}}), "typeLabel", "Stop"},
      {"a lost plan flag", row({{"isPlan", "true"}}), "isPlan", true},
      {"other fields follow the later report", row({{"price", 101}}), "price", 101},
  };
  for (const auto& c : cases) {
    const Value merged = Enrich::mergeOrderRowsPreferRich(existing, c.incoming);
    EXPECT_EQ(merged.value(c.key), c.expected) << c.name;
  }
  // The merge must leave its first argument alone; otherwise each case would start from the result
  // of the one before.
  EXPECT_EQ(existing.value(QStringLiteral("price")), Value(100));
}

}  // namespace
}  // namespace kw
