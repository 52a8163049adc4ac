// Spot open orders, order lists and histories as neutral rows: the mappers
// over the exchange's documented payloads, the order-list collapse and the
// history symbol set.
#include "common/values/app_constants.h"
#include "exchanges/binance/binance_row_expectations.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/spot/binance_spot_order_list_legs.h"
#include "foundation/service_registry.h"
#include "services/settings/config_service.h"
#include "support/fixtures.h"
#include "support/scoped_locale.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::RowKeys;

// Picks one named variant of a recorded payload from the binance fixtures, so each case below
// names only the endpoint file and the situation it wants.
Value spotFixture(const char* file, const char* variant) {
  return test::fixture(QStringLiteral("binance"), QString::fromLatin1(file), QString::fromLatin1(variant));
}

// Each payload is mapped while the case table is being built, and the loop at the end only
// compares. Values are expected in the form the mapper leaves them: prices and quantities stay
// text with their digits, such as "12.00000000", while ids and times are numbers.
TEST(BinanceSpotRows, OrdersAndTradesMapTheKeysTheRowsRead) {
  // Must come before the table: typeLabel and statusLabel are display texts, expected here in
  // English as "Limit" and "New", and they are produced as soon as the table's mapper calls run.
  test::ScopedLocale locale{kLocaleEnUs};
  struct Case {
    const char* name;
    Value row;
    // The first list holds keys with their expected values, the second names keys the row must not
    // have.
    RowKeys keys;
  } cases[] = {
      {"an open limit order",
       BinanceService::mapSpotOrder(spotFixture("http_get_api_v3_open_orders", "open_limit")),
       {{{"symbol", "LTCBTC"},
         {"side", "BUY"},
         {"type", "LIMIT"},
         {"typeLabel", "Limit"},
         {"price", "0.1"},
         {"qty", "1.0"},
         {"filledQty", "0.0"},
         {"executedQty", "0.0"},
         {"stopPrice", "0.0"},
         {"triggerPrice", "0.0"},
         {"quoteExecutedQty", "0.0"},
         {"statusLabel", "New"},
         {"time", 1499827319559},
         {"orderId", 1},
         {"orderListId", -1},
         {"clientOrderId", "myOrder1"},
         {"isAlgo", false},
         {"isPlan", false},
         // A quote amount that is present wins even at zero.
         {"quoteQty", "0.000000"}},
        {"listClientOrderId", "contingencyType"}}},
      {"a stop-limit leg without a time",
       BinanceService::mapSpotOrder(spotFixture("http_get_api_v3_open_orders", "stop_loss_limit_without_time")),
       {{{"type", "STOP_LOSS_LIMIT"},
         {"time", 1700000000500},
         {"updateTime", 1700000000500},
         {"quoteQty", "12.5"},
         {"isAlgo", true},
         {"isPlan", true},
         {"triggerPrice", "90"},
         {"orderListId", 3}},
        {"origQuoteOrderQty"}}},
      {"a quote-sized market order",
       BinanceService::mapSpotOrder(spotFixture("http_get_api_v3_open_orders", "quote_sized_market")),
       {{{"quoteQty", "0.00000000"}, {"quoteExecutedQty", "65.00"}, {"time", 1700000000000}}, {}}},
      {"a buyer's trade",
       BinanceService::mapSpotTrade(spotFixture("http_get_api_v3_my_trades", "buyer")),
       {{{"symbol", "BNBBTC"},
         {"side", "BUY"},
         {"type", ""},
         {"price", "4.00000100"},
         {"qty", "12.00000000"},
         {"quoteQty", "48.000012"},
         {"fee", "10.10000000"},
         {"feeAsset", "BNB"},
         {"time", 1499865549590},
         {"orderId", 100234},
         {"tradeId", 28457}},
        {"typeLabel"}}},
      {"a buyer flag as text is no buyer",
       BinanceService::mapSpotTrade(spotFixture("http_get_api_v3_my_trades", "buyer_as_text")),
       {{{"side", "SELL"}, {"type", "LIMIT"}, {"typeLabel", "Limit"}}, {}}},
      {"a seller's trade",
       BinanceService::mapSpotTrade(spotFixture("http_get_api_v3_my_trades", "seller")),
       {{{"side", "SELL"}, {"type", "MARKET"}, {"fee", "0.1"}, {"feeAsset", "BTC"}}, {}}},
  };
  // The case name goes along so that a failure tells which payload broke.
  for (const Case& c : cases) test::expectRowKeys(c.row, c.keys, c.name);
}

// The mapper returns an optional. The first two payloads yield no row at all, while the placement
// answer yields one row that takes its orderId and type from the main leg and its group fields
// from the list.
TEST(BinanceSpotRows, AnOrderListBecomesOneRowOnlyWhenItCarriesLegs) {
  EXPECT_FALSE(BinanceService::mapSpotOpenOrderList(spotFixture("http_get_api_v3_open_order_list", "open_list")));
  EXPECT_FALSE(BinanceService::mapSpotOpenOrderList(spotFixture("http_get_api_v3_open_order_list", "without_reports")));
  const std::optional<Value> row =
      BinanceService::mapSpotOpenOrderList(spotFixture("http_get_api_v3_open_order_list", "oto_placement_answer"));
  // Stops the test here, since the next statement dereferences the optional and that is undefined
  // when it is empty.
  ASSERT_TRUE(row);
  test::expectRowKeys(*row,
                      {{{"orderId", 4},
                        {"type", "LIMIT"},
                        // The list id, not the list client id, names the group.
                        {"groupKey", "binance:spot:list:1"},
                        {"isGrouped", true},
                        {"groupedOrderCount", 2},
                        {"orderListId", 1},
                        {"listClientOrderId", "RumwQpBaDctlUu5jyG5rs0"},
                        {"contingencyType", "OTO"},
                        {"binanceSpotOrderList", true}},
                       {"takeProfitPrice", "tp", "stopLossPrice", "sl"}},
                      "an OTO list");
  // The legs stay available inside the collapsed row, in line with its groupedOrderCount of 2.
  const Value legs = row->value(QStringLiteral("groupedOrders"));
  // Has to be fatal, because the second leg is read by index right after.
  ASSERT_EQ(legs.size(), 2);
  // The list's client id is also present on the legs, not just on the row that groups them.
  EXPECT_EQ(legs.at(1).value(QStringLiteral("listClientOrderId")), Value("RumwQpBaDctlUu5jyG5rs0"));
}

// Builds a row from exactly the fields given. What a case leaves out, such as workingTime or
// orderListId, is part of what it tests.
Value leg(std::initializer_list<std::pair<QString, Value>> fields) { return Value::object(fields); }

// In the OTOCO case the ids 9, 9 and "9" form one group, so number and text count alike. The buy
// with workingTime 5 leads the two legs at -1, the sell at 120 becomes the take profit and the
// stop at 90 the stop loss. These derived prices are numbers although the legs hold text. In the
// OCO case the stop loss is the stopPrice 90, not the limit price 89.
TEST(BinanceSpotRows, ListLegsCollapseIntoTheirMainLegWithItsPrices) {
  // A second plain limit leg is judged by its side of the main price. For a main sell at 100, a
  // leg at 80 takes profit and one at 120 stops the loss; for a main buy at 90, a leg at 100 takes
  // profit. The main suffix is found in "grp_MAIN " despite its capitals and trailing space, and
  // it beats the order of the rows.
  struct Case {
    const char* name;
    ValueList rows;
    // Number of rows left after the collapse: 1 when all legs fold into their main leg, 2 when the
    // rows do not belong together.
    qsizetype count;
    RowKeys grouped;  // the first row of the result
  } cases[] = {
      {"otoco: the working buy leads",
       {leg({{"orderListId", 9},
             {"orderId", 1},
             {"type", "LIMIT_MAKER"},
             {"side", "SELL"},
             {"price", "120"},
             {"workingTime", -1},
             {"time", 10}}),
        leg({{"orderListId", 9},
             {"orderId", 2},
             {"type", "LIMIT"},
             {"side", "BUY"},
             {"price", "100"},
             {"workingTime", 5},
             {"time", 10}}),
        leg({{"orderListId", "9"},
             {"orderId", 3},
             {"type", "STOP_LOSS"},
             {"side", "SELL"},
             {"stopPrice", "90"},
             {"workingTime", -1},
             {"time", 10}})},
       1,
       {{{"orderId", 2},
         {"takeProfitPrice", 120.0},
         {"tp", 120.0},
         {"stopLossPrice", 90.0},
         {"sl", 90.0},
         {"groupedOrderCount", 3},
         {"isGrouped", true},
         {"groupKey", "binance:spot:list:9"},
         {"binanceSpotOrderList", true}},
        {}}},
      {"oco: the limit maker leads and stops at 90",
       {leg({{"listClientOrderId", "oco-1"},
             {"orderId", 1},
             {"type", "LIMIT_MAKER"},
             {"side", "SELL"},
             {"price", "120"}}),
        leg({{"listClientOrderId", "oco-1"},
             {"orderId", 2},
             {"type", "STOP_LOSS_LIMIT"},
             {"side", "SELL"},
             {"price", "89"},
             {"stopPrice", "90"}})},
       1,
       {{{"orderId", 1}, {"stopLossPrice", 90.0}, {"groupKey", "binance:spot:list:oco-1"}}, {"takeProfitPrice", "tp"}}},
      {"a main suffix wins over an earlier working leg",
       {leg({{"orderListId", 4},
             {"orderId", 1},
             {"clientOrderId", "a"},
             {"type", "LIMIT"},
             {"side", "BUY"},
             {"price", "100"}}),
        leg({{"orderListId", 4},
             {"orderId", 2},
             {"clientOrderId", "grp_MAIN "},
             {"type", "LIMIT"},
             {"side", "BUY"},
             {"price", "90"}})},
       1,
       // The other leg sits above the buy: it takes profit.
       {{{"orderId", 2}, {"takeProfitPrice", 100.0}}, {"stopLossPrice"}}},
      {"a sell's lower limit takes profit",
       {leg({{"orderListId", 5}, {"orderId", 1}, {"type", "LIMIT"}, {"side", "SELL"}, {"price", "100"}}),
        leg({{"orderListId", 5}, {"orderId", 2}, {"type", "LIMIT"}, {"side", "SELL"}, {"price", "80"}})},
       1,
       {{{"orderId", 1}, {"takeProfitPrice", 80.0}}, {"stopLossPrice", "sl"}}},
      {"a sell's higher limit stops the loss",
       {leg({{"orderListId", 5}, {"orderId", 1}, {"type", "LIMIT"}, {"side", "SELL"}, {"price", "100"}}),
        leg({{"orderListId", 5}, {"orderId", 2}, {"type", "LIMIT"}, {"side", "SELL"}, {"price", "120"}})},
       1,
       {{{"orderId", 1}, {"stopLossPrice", 120.0}}, {"takeProfitPrice", "tp"}}},
      {"a list id and its client id name one group",
       {leg({{"orderListId", 6},
             {"listClientOrderId", "L6"},
             {"orderId", 1},
             {"type", "LIMIT"},
             {"side", "BUY"},
             {"price", "10"}}),
        leg({{"groupKey", "binance:spot:list:6"},
             {"orderId", 2},
             {"type", "TAKE_PROFIT"},
             {"side", "SELL"},
             {"stopPrice", "12"}})},
       1,
       {{{"orderId", 1}, {"takeProfitPrice", 12.0}, {"groupKey", "binance:spot:list:6"}}, {}}},
      {"a group of one stays a plain copy",
       {leg({{"orderListId", -1}, {"orderId", 2}, {"type", "LIMIT"}, {"time", 2}}),
        leg({{"orderListId", 7}, {"orderId", 1}, {"type", "LIMIT"}, {"time", 3}})},
       2,
       // Sorted newest first once any row has a group key.
       {{{"orderId", 1}}, {"isGrouped", "groupedOrders"}}},
  };
  for (const Case& c : cases) {
    const ValueList before = c.rows;
    const ValueList out = binance::collapseSpotGroupedOpenOrders(c.rows);
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(qsizetype(out.size()), c.count) << c.name;
    test::expectRowKeys(out.front(), c.grouped, c.name);
    // Grouping marks belong on the returned rows only; the rows passed in must come out without
    // them.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_FALSE(c.rows[i].contains(QStringLiteral("isGrouped"))) << c.name;
  }
}

// The ids -1, "-1" and 0 all mean that the order is in no list. With no group key on any row the
// newest-first sort is skipped too: the times 1, 3, 2 would give the order ids 2, 3, 1 if sorted,
// yet 1, 2, 3 is expected.
TEST(BinanceSpotRows, PlainOrdersOfNoListStayAsTheyCame) {
  const ValueList rows{leg({{"orderListId", -1}, {"orderId", 1}, {"time", 1}}),
                       leg({{"orderListId", "-1"}, {"orderId", 2}, {"time", 3}}),
                       leg({{"orderListId", 0}, {"orderId", 3}, {"time", 2}})};
  const ValueList out = binance::collapseSpotGroupedOpenOrders(rows);
  ASSERT_EQ(out.size(), 3u);
  // Compares position by position, so a reordering fails as well as a changed row.
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(out[i].value(QStringLiteral("orderId")), rows[i].value(QStringLiteral("orderId")));
}

// An open order and a list meet only through the order id of the list's main leg. On a match the
// two become one row; otherwise the list is added as a row of its own.
TEST(BinanceSpotRows, ListsMergeIntoTheOpenOrderOfTheirMainLegOnly) {
  const Value list = spotFixture("http_get_api_v3_open_order_list", "oto_placement_answer");  // main leg orderId 4
  // Shares only the order id with the main leg. Its client id and price differ, and note exists
  // nowhere in the list, which shows which side wins for each field.
  const Value mainOpen = leg({{"orderId", 4}, {"clientOrderId", "other"}, {"price", "9"}, {"note", "kept"}});
  // The reverse: the client id equals the main leg's, but the order id 99 does not.
  const Value byClientOnly = leg({{"orderId", 99}, {"clientOrderId", "Bq17mn9fP6vyCn75Jw1xya"}});

  ValueList merged = BinanceService::mergeSpotOrderListsIntoOpenOrders({mainOpen}, {list});
  ASSERT_EQ(merged.size(), 1u);
  // The list's fields overwrite the order's, so price goes from "9" to "1.00000000" and the client
  // id changes, while a field known only to the open order survives.
  test::expectRowKeys(merged[0],
                      {{{"note", "kept"},
                        {"price", "1.00000000"},
                        {"groupKey", "binance:spot:list:1"},
                        {"isGrouped", true},
                        {"clientOrderId", "Bq17mn9fP6vyCn75Jw1xya"}},
                       {}},
                      "matched by order id");
  // The merge must not write the group fields back into the caller's row.
  EXPECT_FALSE(mainOpen.contains(QStringLiteral("isGrouped")));

  // Equal client ids are not enough: 99 does not match 4, so the order and the list stay two rows.
  merged = BinanceService::mergeSpotOrderListsIntoOpenOrders({byClientOnly}, {list});
  ASSERT_EQ(merged.size(), 2u) << "an order id that matches nothing appends the list";

  // With no open orders the first list is appended, and that new row is then the match for the
  // second one.
  merged = BinanceService::mergeSpotOrderListsIntoOpenOrders({}, {list, list});
  ASSERT_EQ(merged.size(), 1u) << "a second list with the same main leg merges into the first";
  // Without lists the open orders come back unchanged.
  EXPECT_EQ(BinanceService::mergeSpotOrderListsIntoOpenOrders({mainOpen}, {}).front(), mainOpen);
}

// resolveHistorySymbols takes only a flag and reads its symbols from the registered config
// service, so each test needs a registered service that it can fill.
class BinanceHistorySymbolsTest : public ::testing::Test {
 protected:
  // The registry holds the service; config is just a borrowed pointer to it.
  void SetUp() override { config = &ServiceRegistry::instance().put(std::make_unique<ConfigService>()); }
  // The registry is shared by the whole process, so it is reset to keep one test's symbols out of
  // the next. The stale pointer does no harm, as GoogleTest builds a new fixture object for each
  // test.
  void TearDown() override { ServiceRegistry::instance().reset(); }
  static Value chart(const char* symbol, const char* mode) {
    return Value::object({{"symbol", symbol}, {"mode", mode}});
  }
  ConfigService* config = nullptr;
};

TEST_F(BinanceHistorySymbolsTest, SpotSymbolsAreTrimmedUpperCasedAndListedOnce) {
  // The blank entry is dropped and " btcusdt" is trimmed into a repeat of the first, so these four
  // give two symbols, in the order they were entered.
  std::vector<QString> symbols{QStringLiteral("btcusdt"), QStringLiteral("  "), QStringLiteral(" btcusdt"),
                               QStringLiteral("ethusdt")};
  // Brings the distinct symbols to 27, above the limit of 20, so the result should end with
  // S17USDT.
  for (int i = 0; i < 25; ++i) symbols.push_back(QStringLiteral("S%1USDT").arg(i));
  config->chartSymbols().assign(symbols);
  const QStringList out = BinanceService::resolveHistorySymbols(false);
  ASSERT_EQ(out.size(), 20);
  EXPECT_EQ(out.mid(0, 3), (QStringList{"BTCUSDT", "ETHUSDT", "S0USDT"}));
}

TEST_F(BinanceHistorySymbolsTest, FuturesSymbolsAreUsdtPerpetualsOfTheCatalog) {
  // ethusdt and ETHUSDT count once, the dated BTCUSDT_250627 is dropped in spite of its USDT mode,
  // BTCUSD does not end in USDT, and SOLUSDT is ruled out by its COIN mode.
  config->futuresChartSymbols().assign({chart("ethusdt", "usdt"), chart("BTCUSDT_250627", "USDT"), chart("BTCUSD", ""),
                                        chart("SOLUSDT", "COIN"), chart("ETHUSDT", "USDT"), chart("XRPUSDT", "")});
  EXPECT_EQ(BinanceService::resolveHistorySymbols(true), (QStringList{"ETHUSDT", "XRPUSDT"}));
  // Until now the catalog had no entries and filtered nothing. With one entry it becomes a filter,
  // and XRPUSDT drops out.
  config->futuresSymbolCatalog().assign({chart("ETHUSDT", "USDT")});
  EXPECT_EQ(BinanceService::resolveHistorySymbols(true), (QStringList{"ETHUSDT"})) << "the catalog admits its own only";

  // Emptied again, or the catalog would reject all the generated symbols below.
  config->futuresSymbolCatalog().assign({});
  std::vector<Value> many;
  // One more than the limit. The temporary byte array lives until the end of this statement, which
  // covers the call that reads its pointer.
  for (int i = 0; i < 21; ++i) many.push_back(chart(QStringLiteral("S%1USDT").arg(i).toLatin1().constData(), "USDT"));
  config->futuresChartSymbols().assign(many);
  const QStringList out = BinanceService::resolveHistorySymbols(true);
  ASSERT_EQ(out.size(), 20);
  // The first 20 are kept, S0USDT to S19USDT, and S20USDT is cut off.
  EXPECT_EQ(out.back(), QStringLiteral("S19USDT"));
}

}  // namespace
}  // namespace kw
