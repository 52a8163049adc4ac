// Bybit spot moves on the imitation: Bybit's amend in place for an order
// that carries its legs inline, the group placed again under a new id for
// one whose take profit and stop loss stand as orders of their own, and
// the faults on the way. After every move the book holds one group.
#include "exchanges/bybit/modify/bybit_modify_fixture.h"

#include <functional>
#include <limits>

namespace kw::test {
namespace {

const QString kOldGroup = QStringLiteral("jv_spot_tpsl_old1");

class BybitSpotMoveTest : public BybitTradeLineTest {
 protected:
  // A buy at 100 with a take profit at 120 and a stop loss at 90, each leg
  // a sell stop order of the group.
  Value placeGroup(const QString& group = kOldGroup) {
    const QJsonObject main = placeSpot(group + QStringLiteral("_main"));
    const QJsonObject tp = placeSpot(group + QStringLiteral("_tp"),
                                     {{"side", "Sell"}, {"orderType", "Market"}, {"triggerPrice", "120"},
                                      {"orderFilter", "StopOrder"}, {"triggerDirection", 1}});
    const QJsonObject sl = placeSpot(group + QStringLiteral("_sl"),
                                     {{"side", "Sell"}, {"orderType", "Market"}, {"triggerPrice", "90"},
                                      {"orderFilter", "StopOrder"}, {"triggerDirection", "2"}});
    const Value tpRow = rowOf(tp, {{"triggerPrice", "120"}, {"isPlan", true}, {"orderFilter", "StopOrder"},
                                   {"triggerDirection", 1}, {"type", "MARKET"}});
    const Value slRow = rowOf(sl, {{"triggerPrice", "90"}, {"isPlan", true}, {"orderFilter", "StopOrder"},
                                   {"triggerDirection", "2"}, {"type", "MARKET"}});
    const Value mainRow = rowOf(main, {{"groupKey", group}, {"groupedOrders", ValueList{tpRow, slRow}}});
    list(false).assign({mainRow, tpRow, slRow});
    return mainRow;
  }
  QList<QJsonObject> created() const { return opArgs("order.create"); }
};

TEST_F(BybitSpotMoveTest, AnOrderWithoutLegsIsAmendedInPlaceAndItsRowMovesAtOnce) {
  const struct {
    const char* name;
    QJsonObject fields;
    std::initializer_list<std::pair<QString, Value>> rowFields;
    double drag;
    const char* sentKey;     // the one price the amend carries
    const char* sentValue;
    const char* shownKey;
  } cases[] = {
      {"limit order: its price", {}, {}, 101.239, "price", "101.23", "price"},
      {"stop-limit order: its trigger, the limit stays",
       {{"triggerPrice", "95"}, {"orderFilter", "StopOrder"}},
       {{"triggerPrice", "95"}, {"isPlan", true}, {"orderFilter", "StopOrder"}},
       96.5, "triggerPrice", "96.5", "triggerPrice"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject order = placeSpot(QStringLiteral("own-%1").arg(++n), c.fields);
    const Value row = rowOf(order, c.rowFields);
    list(false).assign({row});
    const qsizetype amendsBefore = restBodies("/v5/order/amend").size();

    const OrderResult result = moveLimit(false, row, c.drag);
    ASSERT_TRUE(result.success) << messageOf(result).toStdString();
    EXPECT_EQ(result.platform, u"Bybit");
    const QList<QJsonObject> amends = restBodies("/v5/order/amend");
    ASSERT_EQ(amends.size(), amendsBefore + 1);
    const QJsonObject sent = amends.back();
    EXPECT_EQ(sent.value("category").toString(), u"spot");
    EXPECT_EQ(sent.value("orderId").toString(), order.value("orderId").toString());
    EXPECT_EQ(sent.value(QLatin1String(c.sentKey)).toString(), QLatin1String(c.sentValue));
    for (const char* other : {"price", "triggerPrice", "takeProfit", "stopLoss"}) {
      if (QLatin1String(other) != QLatin1String(c.sentKey)) {
        EXPECT_FALSE(sent.contains(QLatin1String(other))) << other;
      }
    }
    // Nothing cancelled, nothing placed: the one order moved on the book.
    EXPECT_TRUE(opArgs("order.cancel").isEmpty());
    EXPECT_EQ(trade.orderByLinkId(kKey, QStringLiteral("own-%1").arg(n))->value(QLatin1String(c.sentKey)).toString(),
              QLatin1String(c.sentValue));
    const std::optional<Value> shown = listed(false, order.value("orderId").toString());
    ASSERT_TRUE(shown);
    EXPECT_DOUBLE_EQ(number(*shown, c.shownKey), QString::fromLatin1(c.sentValue).toDouble());
    EXPECT_EQ(shown->value(QStringLiteral("__localOptimisticAmend")), Value(true));
    settle([] { return false; }, 50);
  }
  EXPECT_EQ(working("spot"), 2);
  EXPECT_TRUE(created().isEmpty());
}

TEST_F(BybitSpotMoveTest, ARefusedAmendIsFinalAndLeavesTheOrderAndItsRow) {
  const QJsonObject order = placeSpot(QStringLiteral("own-1"));
  const Value row = rowOf(order, {{"stopLossPrice", 90}});
  list(false).assign({row});
  bybit.failNext(QStringLiteral("/v5/order/amend"), BybitImitation::refusal(170213, QStringLiteral("Order does not exist.")));

  const OrderResult moved = moveLimit(false, row, 105);
  EXPECT_FALSE(moved.success);
  EXPECT_EQ(moved.requestId, u"bybit-spot-open-order-amend-failed");
  EXPECT_NE(messageOf(moved).indexOf(u"Order does not exist."), -1) << messageOf(moved).toStdString();
  // The panel's change of the same order fails the same way.
  bybit.failNext(QStringLiteral("/v5/order/amend"), BybitImitation::refusal(170213, QStringLiteral("Order does not exist.")));
  EXPECT_EQ(updateSpotTpSl(row, 80, 130).requestId, u"bybit-spot-open-order-amend-failed");

  EXPECT_TRUE(opArgs("order.cancel").isEmpty());
  EXPECT_TRUE(created().isEmpty());
  EXPECT_EQ(working("spot"), 1);
  const std::optional<Value> shown = listed(false, order.value("orderId").toString());
  ASSERT_TRUE(shown);
  EXPECT_DOUBLE_EQ(number(*shown, "price"), 100);
  EXPECT_DOUBLE_EQ(number(*shown, "stopLossPrice"), 90);
}

TEST_F(BybitSpotMoveTest, ThePanelSetsBothInlineLegsAndAClearedLegGoesAsZero) {
  const QJsonObject order = placeSpot(QStringLiteral("own-1"));
  const Value row = rowOf(order, {{"takeProfitPrice", 120}, {"stopLossPrice", 90}});
  list(false).assign({row});

  const OrderResult result = updateSpotTpSl(row, 0, 125.555);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  const QJsonObject sent = restBodies("/v5/order/amend").back();
  EXPECT_EQ(sent.value("takeProfit").toString(), u"125.55");
  EXPECT_EQ(sent.value("stopLoss").toString(), u"0");
  const std::optional<Value> shown = listed(false, order.value("orderId").toString());
  ASSERT_TRUE(shown);
  EXPECT_DOUBLE_EQ(number(*shown, "takeProfitPrice"), 125.55);
  EXPECT_DOUBLE_EQ(number(*shown, "stopLossPrice"), 0);

  // A value that is no number and an unknown account send nothing.
  const qsizetype amends = restBodies("/v5/order/amend").size();
  const OrderResult nan = updateSpotTpSl(row, std::numeric_limits<double>::quiet_NaN(), 125);
  EXPECT_EQ(nan.requestId, u"bybit-spot-open-order-tpsl-price-invalid");
  const OrderResult stranger = updateSpotTpSl(row, 80, 125, QStringLiteral("id:9"));
  EXPECT_EQ(stranger.requestId, u"account-not-found");
  EXPECT_EQ(stranger.platform, u"");
  EXPECT_EQ(restBodies("/v5/order/amend").size(), amends);
}

TEST_F(BybitSpotMoveTest, AGroupWithLegsIsPlacedAgainUnderANewIdMainFirstLegsTheOtherWay) {
  const Value main = placeGroup();
  const OrderResult result = moveTpSl(false, true, main, 130);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  EXPECT_TRUE(restBodies("/v5/order/amend").isEmpty()) << "a group with legs is never amended";

  EXPECT_EQ(opArgs("order.cancel").size(), 3);
  for (const char* leg : {"_main", "_tp", "_sl"}) EXPECT_EQ(stateOf(kOldGroup + QLatin1String(leg)), u"Cancelled") << leg;
  const QList<QJsonObject> placed = created();
  ASSERT_EQ(placed.size(), 3);
  const QString newMain = placed[0].value("orderLinkId").toString();
  ASSERT_TRUE(newMain.endsWith(u"_main")) << newMain.toStdString();
  const QString newGroup = newMain.chopped(5);
  EXPECT_NE(newGroup, kOldGroup);
  const struct {
    const char* suffix;
    const char* side;
    const char* orderType;
    const char* price;
    const char* trigger;
    int direction;  // 0: none sent
  } expected[] = {
      {"_main", "Buy", "Limit", "100", "", 0},
      {"_tp", "Sell", "Market", "", "130", 1},
      // The source leg's direction, written as a text, goes as it is.
      {"_sl", "Sell", "Market", "", "90", 2},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].suffix);
    EXPECT_EQ(placed[i].value("orderLinkId").toString(), newGroup + QLatin1String(expected[i].suffix));
    EXPECT_EQ(placed[i].value("side").toString(), QLatin1String(expected[i].side));
    EXPECT_EQ(placed[i].value("orderType").toString(), QLatin1String(expected[i].orderType));
    EXPECT_EQ(placed[i].value("price").toString(), QLatin1String(expected[i].price));
    EXPECT_EQ(placed[i].value("triggerPrice").toString(), QLatin1String(expected[i].trigger));
    EXPECT_EQ(placed[i].value("triggerDirection").toInt(), expected[i].direction);
    EXPECT_EQ(placed[i].value("qty").toString(), u"0.1");
    EXPECT_FALSE(placed[i].contains("takeProfit")) << "the main order carries no legs of its own";
  }
  EXPECT_EQ(working("spot"), 3);

  // The list shows the new group's main order at once.
  const QString newOrderId = trade.orderByLinkId(kKey, newMain)->value("orderId").toString();
  const std::optional<Value> shown = listed(false, newOrderId);
  ASSERT_TRUE(shown);
  EXPECT_EQ(OrderRows::text(shown->value(QStringLiteral("groupKey"))), newGroup);
  EXPECT_DOUBLE_EQ(number(*shown, "takeProfitPrice"), 130);
  EXPECT_DOUBLE_EQ(number(*shown, "stopLossPrice"), 90);
  EXPECT_FALSE(listed(false, main.value(QStringLiteral("orderId")).toString()));
}

TEST_F(BybitSpotMoveTest, APriceDragOfAGroupMovesTheMainOrderAndKeepsItsLegs) {
  const Value main = placeGroup();
  ASSERT_TRUE(moveLimit(false, main, 99.5).success);
  const QList<QJsonObject> placed = created();
  ASSERT_EQ(placed.size(), 3);
  EXPECT_EQ(placed[0].value("price").toString(), u"99.5");
  EXPECT_EQ(working("spot"), 3);

  // A market stop main order: the drag moves its trigger, and it stays
  // without a price. (A later move gets a group id of its own: the ids
  // count microseconds.)
  time.advance(1);
  const QString group = QStringLiteral("jv_spot_tpsl_ms1");
  const QJsonObject stop = placeSpot(group + QStringLiteral("_main"), {{"orderType", "Market"}, {"triggerPrice", "105"},
                                                                       {"orderFilter", "StopOrder"}});
  const QJsonObject leg = placeSpot(group + QStringLiteral("_sl"), {{"side", "Sell"}, {"orderType", "Market"},
                                                                    {"triggerPrice", "90"}, {"orderFilter", "StopOrder"}});
  const Value legRow = rowOf(leg, {{"triggerPrice", "90"}, {"isPlan", true}, {"type", "MARKET"}});
  const Value stopRow = rowOf(stop, {{"triggerPrice", "105"}, {"isPlan", true}, {"type", "MARKET"}, {"price", 0},
                                     {"orderFilter", "StopOrder"}, {"currentPrice", 100},
                                     {"groupedOrders", ValueList{legRow}}});
  list(false).assign({stopRow, legRow});
  ASSERT_TRUE(moveLimit(false, stopRow, 106).success);
  const QList<QJsonObject> again = created().mid(3);
  ASSERT_EQ(again.size(), 2);
  EXPECT_EQ(again[0].value("orderType").toString(), u"Market");
  EXPECT_EQ(again[0].value("triggerPrice").toString(), u"106");
  EXPECT_FALSE(again[0].contains("price"));
  EXPECT_EQ(again[0].value("triggerDirection").toInt(), 1);
  EXPECT_EQ(again[1].value("triggerPrice").toString(), u"90");
}

TEST_F(BybitSpotMoveTest, FaultsNeverLeaveTwoGroupsAndWhatWasRemovedIsSaid) {
  enum class Ends { moved, nothingPlaced, mainRefused, legRefused };
  const struct {
    const char* name;
    std::function<void(BybitTradeImitation&, const QString& group)> fault;
    Ends ends;
    int working;          // the book's working spot orders after; -1: not checked
    const char* message;  // a part of the failure's text
  } cases[] = {
      {"a cancel's answer dropped after Bybit did it: the query settles it",
       [](BybitTradeImitation& t, const QString&) {
         t.faultNextOp(QStringLiteral("order.cancel"), BybitTradeFault::withholdReply);
       },
       Ends::moved, 3, ""},
      {"a cancel lost before Bybit read it: the query finds it working",
       [](BybitTradeImitation& t, const QString&) {
         t.faultNextOp(QStringLiteral("order.cancel"), BybitTradeFault::dropBeforeFrame);
       },
       Ends::nothingPlaced, -1, ""},
      {"the main order filled meanwhile",
       [](BybitTradeImitation& t, const QString& group) { t.fillByLinkId(kKey, group + QStringLiteral("_main")); },
       Ends::nothingPlaced, 0, ""},
      {"the new main order refused after the cancel",
       [](BybitTradeImitation& t, const QString&) {
         t.faultNextOp(QStringLiteral("order.create"), BybitTradeFault::refuse, 1, 170131,
                             QStringLiteral("Insufficient balance."));
       },
       Ends::mainRefused, 0, "The order and its take profit / stop loss were cancelled but could not be placed again: "},
      {"the new stop-loss leg refused",
       [](BybitTradeImitation& t, const QString&) {
         t.faultOpAfter(QStringLiteral("order.create"), 2, BybitTradeFault::refuse, 170131,
                              QStringLiteral("Insufficient balance."));
       },
       Ends::legRefused, 2, "The order was placed again, but its Stop loss order could not be placed: "},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& id : workingLinkIds("spot")) {
      trade.cancel(kKey, {{"category", "spot"}, {"symbol", "BTCUSDT"}, {"orderLinkId", id}});
    }
    const QString group = QStringLiteral("jv_spot_tpsl_f%1").arg(++n);
    const Value main = placeGroup(group);
    const qsizetype placedBefore = created().size();
    c.fault(trade, group);
    const OrderResult result = moveTpSl(false, true, main, 130);
    const qsizetype placedNow = created().size() - placedBefore;
    EXPECT_EQ(result.success, c.ends == Ends::moved) << messageOf(result).toStdString();
    switch (c.ends) {
      case Ends::moved:
        EXPECT_EQ(placedNow, 3);
        break;
      case Ends::nothingPlaced:
        EXPECT_EQ(placedNow, 0) << "nothing is placed while the old group may stand";
        break;
      case Ends::mainRefused:
        EXPECT_EQ(placedNow, 1);
        break;
      case Ends::legRefused:
        EXPECT_EQ(placedNow, 3);
        break;
    }
    if (c.working >= 0) {
      EXPECT_EQ(working("spot"), c.working);
    }
    EXPECT_LE(working("spot"), 3) << "never more than one group";
    if (*c.message) {
      EXPECT_NE(messageOf(result).indexOf(QString::fromUtf8(c.message)), -1) << messageOf(result).toStdString();
    }
    settle([] { return false; }, 50);
  }
}

TEST_F(BybitSpotMoveTest, AnUngroupedRowDrawsOnNoOtherOrderWhateverItsIdsShare) {
  // Two ungrouped orders of the same account and symbol: the one acted on
  // is its own main order, alone.
  const Value first = rowOf(placeSpot(QStringLiteral("bybits1767225600001")), {{"stopLossPrice", 80}});
  const Value second = rowOf(placeSpot(QStringLiteral("bybits1767225600002")), {{"isTpSl", true}, {"stopLossPrice", 85}});
  list(false).assign({first, second});
  const Value main = paths().resolveBybitSpotMainOrderForModify(kBybitMoveAccount, second, QStringLiteral("BTCUSDT"));
  EXPECT_EQ(OrderRows::text(main.value(QStringLiteral("orderId"))), OrderRows::text(second.value(QStringLiteral("orderId"))));
  EXPECT_EQ(main.value(QStringLiteral("groupedOrders")).asList().size(), 1U);

  // Not amendable in place: replaced, and only it.
  ASSERT_TRUE(moveTpSl(false, false, second, 84).success);
  EXPECT_EQ(stateOf(QStringLiteral("bybits1767225600001")), u"New");
  EXPECT_EQ(stateOf(QStringLiteral("bybits1767225600002")), u"Cancelled");
  EXPECT_EQ(opArgs("order.cancel").size(), 1);
  EXPECT_EQ(working("spot"), 3) << "the untouched order, the new main order and its stop-loss leg";
}

}  // namespace
}  // namespace kw::test
