#include "binance_user_events_test.h"

#include "exchanges/binance/user_streams/binance_user_events_spot.h"

#include "exchanges/binance/binance_value_readers.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using SpotUserEventsTest = test::BinanceUserEventsTest;

using test::num;
using test::text;

TEST(BinanceSpotUserEventMapping, ReportsMapToOrderRows) {
  struct Case {
    const char* variant;
    const char* type;
    const char* status;
    const char* side;
    double quoteQty, stop, takeProfit, stopLoss;
    bool isPlan;
  };
  const Case cases[] = {
      {"new_limit", "LIMIT", "NEW", "BUY", 0.1026441, 0, 0, 0, false},
      {"stop_loss_limit", "STOP_LOSS_LIMIT", "NEW", "SELL", 2900, 29500, 0, 29500, true},
      {"take_profit", "TAKE_PROFIT", "NEW", "SELL", 3500, 0, 35000, 0, true},
      {"limit_maker", "LIMIT_MAKER", "NEW", "BUY", 2500, 0, 0, 0, false},
      {"lower_case_fill_without_price", "MARKET", "FILLED", "BUY", 2600, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    const Value report = test::fixture("binance", "user_execution_report", c.variant);
    const Value r = BinanceSpotUserEvents::mapOrder(report);
    EXPECT_EQ(text(r, "type"), c.type);
    EXPECT_EQ(text(r, "planType"), c.type);
    EXPECT_EQ(text(r, "status"), c.status);
    EXPECT_EQ(text(r, "side"), c.side);
    EXPECT_NEAR(num(r, "quoteQty"), c.quoteQty, 1e-9);
    EXPECT_DOUBLE_EQ(num(r, "stopPrice"), c.stop);
    EXPECT_DOUBLE_EQ(num(r, "triggerPrice"), c.stop);
    EXPECT_DOUBLE_EQ(num(r, "takeProfitPrice"), c.takeProfit);
    EXPECT_DOUBLE_EQ(num(r, "stopLossPrice"), c.stopLoss);
    EXPECT_EQ(r.value("isPlan").toBool(), c.isPlan);
    EXPECT_EQ(r.value("orderId"), report.value("i"));
    EXPECT_EQ(r.value("time"), report.value("T"));
  }
  const Value limitMaker =
      BinanceSpotUserEvents::mapOrder(test::fixture("binance", "user_execution_report", "limit_maker"));
  EXPECT_EQ(text(limitMaker, "typeLabel"), "LIMIT_MAKER");
  EXPECT_EQ(limitMaker.value("orderListId"), Value(5)) << "a leg of an order list names its list";
  EXPECT_FALSE(BinanceSpotUserEvents::mapOrder(test::fixture("binance", "user_execution_report", "new_limit"))
                   .contains("orderListId"))
      << "-1: outside any list";
}

TEST(BinanceSpotUserEventMapping, FillsMapToTradeRows) {
  struct Case {
    const char* variant;
    double price, qty, quoteQty, fee;
  };
  const Case cases[] = {
      {"partial_trade", 0.1026441, 0.4, 0.04105764, 0.0004},
      // No "L": the order price; no "Y" and no "L": no quote amount.
      {"lower_case_fill_without_price", 26000, 0.1, 0, 0.0001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    const Value report = test::fixture("binance", "user_execution_report", c.variant);
    const Value t = BinanceSpotUserEvents::mapTrade(report);
    EXPECT_NEAR(num(t, "price"), c.price, 1e-12);
    EXPECT_DOUBLE_EQ(num(t, "qty"), c.qty);
    EXPECT_NEAR(num(t, "quoteQty"), c.quoteQty, 1e-12);
    EXPECT_DOUBLE_EQ(num(t, "fee"), c.fee);
    EXPECT_EQ(t.value("tradeId"), report.value("t"));
    EXPECT_EQ(t.value("feeAsset"), report.value("N"));
  }
}

// Reports move the order between the open list and history; fills add
// trades. Each case starts from the rows the previous one left.
TEST_F(SpotUserEventsTest, ReportsMoveOrdersAndAddTrades) {
  struct Step {
    const char* variant;
    QStringList open, history;  // order ids
    size_t trades;
  };
  const Step steps[] = {
      {"new_limit", {"4293153"}, {}, 0},
      {"partial_trade", {"4293153"}, {}, 1},
      // A second fill of the order replaces its trade row's values.
      {"filled_trade", {}, {"4293153"}, 1},
      {"trade_without_quantity", {"4293155"}, {"4293153"}, 1},
      {"canceled", {"4293155"}, {"4293153", "4293154"}, 1},
      {"lower_case_fill_without_price", {"4293155"}, {"4293153", "4293154", "80"}, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.variant);
    push(event("user_execution_report", s.variant), false);
    QStringList open, history;
    for (const Value& r : rowsOf(service.spotOpenOrders)) open << text(r, "orderId");
    for (const Value& r : rowsOf(service.spotHistoryOrders)) history << text(r, "orderId");
    open.sort();
    history.sort();
    EXPECT_EQ(open, s.open);
    EXPECT_EQ(history, s.history);
    EXPECT_EQ(rowsOf(service.spotHistoryTrades).size(), s.trades);
  }
  const Value filled = rowsOf(service.spotHistoryTrades).front();
  EXPECT_EQ(text(filled, "platform"), "Binance");
  EXPECT_FALSE(service.isFuturesRefreshScheduled(kAccount));
  EXPECT_TRUE(rowsOf(service.futuresPositions).empty());
}

}  // namespace
}  // namespace kw
