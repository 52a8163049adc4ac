#include "services/order/order_lists_fixture.h"

#include <cmath>

namespace kw {
namespace {

using test::row;

class OrderServiceTpSlPatchTest : public test::OrderListsFixture {};

TEST_F(OrderServiceTpSlPatchTest, APositionPatchFindsItsRowAndWritesOnlyTheGivenLegs) {
  const Value stored = row({{"accountKey", "A"}, {"symbol", "BTCUSDT"}, {"positionSide", "long"},
                            {"stopLossPrice", 90}, {"slTriggerPx", 90}, {"sl", 90}});
  const struct {
    const char* name;
    Value given;
    std::optional<double> sl;
    std::optional<double> tp;
    Value takeProfit;
    Value stopLoss;
  } cases[] = {
      {"a TP of 0 clears only the TP", row({{"symbol", " BTCUSDT "}}), std::nullopt, 0.0, 0, 90},
      {"an empty side matches any side", row({{"symbol", "BTCUSDT"}}), 85.0, 120.0, 120.0, 85.0},
      {"a side in other case matches", row({{"symbol", "BTCUSDT"}, {"positionSide", "LONG"}}), 85.0, 120.0, 120.0, 85.0},
      {"the other side does not", row({{"symbol", "BTCUSDT"}, {"positionSide", "SHORT"}}), 85.0, 120.0, Value(), 90},
      {"no prices, no change", row({{"symbol", "BTCUSDT"}}), std::nullopt, std::nullopt, Value(), 90},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    fresh.replaceByAccount(fresh.futuresPositions, "A", {stored});
    fresh.optimisticallyUpdateFuturesPositionTpSl("A", c.given, c.sl, c.tp);
    const Value out = fresh.futuresPositions.at(0);
    EXPECT_EQ(out.value("tpOrdPx"), c.takeProfit) << c.name;
    EXPECT_EQ(out.value("slTriggerPx"), c.stopLoss) << c.name;
    EXPECT_EQ(fresh.latestWsPositionUpdateAt("A") > 0, !c.takeProfit.isNull()) << c.name;
  }
  EXPECT_EQ(stored.value("sl"), Value(90));
}

TEST_F(OrderServiceTpSlPatchTest, AnOpenOrderPatchMatchesIdsLikeWithLike) {
  const Value stored = row({{"accountKey", "A"}, {"platform", "OKX"}, {"symbol", "BTC-USDT"}, {"ordId", "5"},
                            {"algoClOrdId", "ca"}, {"algoId", "77"}});
  const struct {
    const char* name;
    Value target;
    bool found;
  } cases[] = {
      {"a client algo id through its fallback", row({{"clientAlgoId", " ca"}}), true},
      {"an order id through ordId", row({{"orderId", "5"}}), true},
      {"an order id equal to the algo id", row({{"orderId", "77"}}), false},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    fresh.replaceByAccount(fresh.futuresOpenOrders, "A", {stored});
    fresh.optimisticallyUpdateFuturesOpenOrderTpSl("A", c.target, 85.0, std::nullopt);
    EXPECT_EQ(fresh.futuresOpenOrders.at(0).value("stopLossPrice") == Value(85.0), c.found) << c.name;
  }
  EXPECT_EQ(diagnostics.count("[TradeLine][modify-tpsl][local-update][miss] accountKey=A targetOrderId=77"), 1);
}

TEST_F(OrderServiceTpSlPatchTest, AttachedOkxLegsAndLocalMarksFollowThePatch) {
  service.replaceByAccount(
      service.futuresOpenOrders, "A",
      {row({{"accountKey", "A"}, {"ordId", "5"}, {"__localOptimisticAmend", true}, {"time", 10},
            {"attachAlgoOrds", Value(ValueList{row({{"attachAlgoId", "x"}, {"tpTriggerPx", 100}, {"slTriggerPx", 90}}), "note"})}})});
  service.optimisticallyUpdateFuturesOpenOrderTpSl("A", row({{"ordId", "5"}, {"__localOptimisticAmend", false}, {"time", 20}}),
                                                   85.0, std::nullopt);
  const Value out = service.futuresOpenOrders.at(0);
  const Value entry = out.value("attachAlgoOrds").at(0);
  EXPECT_EQ(entry.value("slTriggerPx"), Value(85.0));
  EXPECT_EQ(entry.value("slOrdPx"), Value("-1"));
  EXPECT_EQ(entry.value("slTriggerPxType"), Value("last"));
  EXPECT_EQ(entry.value("tpTriggerPx"), Value(100));
  // The entry keeps its id: a later amend of the leg names it by it.
  EXPECT_EQ(entry.value("attachAlgoId"), Value("x"));
  EXPECT_EQ(out.value("attachAlgoOrds").at(1), Value("note"));
  EXPECT_EQ(out.value("__localOptimisticAmend"), Value(true));
  EXPECT_EQ(out.value("time"), Value(20));
  EXPECT_EQ(notifications[&service.futuresOpenOrders], 2);
}

TEST_F(OrderServiceTpSlPatchTest, ASpotPatchTakesNoMarksFromItsTarget) {
  service.replaceByAccount(service.spotOpenOrders, "A",
                           {row({{"accountKey", "A"}, {"orderId", "5"}, {"time", 10}, {"slTriggerPx", 90}})});
  service.optimisticallyUpdateSpotOpenOrderTpSl("A", row({{"orderId", "5"}, {"__localOptimisticAmend", true}, {"time", 20}}),
                                                std::nan(""), 120.0);
  const Value out = service.spotOpenOrders.at(0);
  EXPECT_EQ(out.value("time"), Value(10));
  EXPECT_FALSE(out.contains("__localOptimisticAmend"));
  EXPECT_EQ(out.value("tpTriggerPx"), Value(120.0));
  // A stop loss that is no number leaves the leg as it is.
  EXPECT_EQ(out.value("slTriggerPx"), Value(90));
}

// A price that is no number is neither set nor a removal, on the row and
// in its attached entries.
TEST_F(OrderServiceTpSlPatchTest, APriceThatIsNoNumberLeavesTheLegAsItIs) {
  const Value stored = row({{"accountKey", "A"}, {"orderId", "5"}, {"takeProfitPrice", 110}, {"tpTriggerPx", 110},
                            {"stopLossPrice", 90}, {"slTriggerPx", 90},
                            {"attachAlgoOrds", Value(ValueList{row({{"attachAlgoId", "x"}, {"tpTriggerPx", 110},
                                                                    {"slTriggerPx", 90}})})}});
  for (const bool spot : {true, false}) {
    OrderService fresh;
    ObservableList<Value>& list = spot ? fresh.spotOpenOrders : fresh.futuresOpenOrders;
    fresh.replaceByAccount(list, "A", {stored});
    if (spot) {
      fresh.optimisticallyUpdateSpotOpenOrderTpSl("A", row({{"orderId", "5"}}), std::nan(""), std::nan(""));
    } else {
      fresh.optimisticallyUpdateFuturesOpenOrderTpSl("A", row({{"orderId", "5"}}), std::nan(""), std::nan(""));
    }
    const Value out = list.at(0);
    const Value entry = out.value("attachAlgoOrds").at(0);
    EXPECT_EQ(out.value("takeProfitPrice"), Value(110)) << spot;
    EXPECT_EQ(out.value("tpTriggerPx"), Value(110)) << spot;
    EXPECT_EQ(out.value("slTriggerPx"), Value(90)) << spot;
    EXPECT_EQ(entry.value("tpTriggerPx"), Value(110)) << spot;
    EXPECT_EQ(entry.value("slTriggerPx"), Value(90)) << spot;
  }
}

}  // namespace
}  // namespace kw
