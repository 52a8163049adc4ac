// A moved OKX limit or trigger price through the trade-line gateway: OKX's
// own amend, a failed amend final once it reached OKX, cancel and resubmit
// with the attached legs only when it never did, and the spot trigger order
// rebuilt alone.
#include "exchanges/okx/modify/okx_trade_line_fixture.h"

#include <QJsonDocument>

namespace kw::test {
namespace {

class OkxPriceMoveTest : public OkxTradeLineTest {
 protected:
  // A swap limit order of 1 contract at 90 on the book and in the list.
  Value swapLimit(const char* clientId, bool withLegs = false) {
    QJsonObject args{{"instId", "BTC-USDT-SWAP"}, {"clOrdId", clientId}, {"side", "buy"}, {"ordType", "limit"},
                     {"px", "90"}, {"sz", "1"}, {"tdMode", "cross"}};
    const QString id = placeOnBook(Kind::order, args);
    Value legs = Value(ValueList{Value::object({{QStringLiteral("attachAlgoId"), QStringLiteral("77")},
                                                {QStringLiteral("tpTriggerPx"), QStringLiteral("120")},
                                                {QStringLiteral("tpOrdPx"), QStringLiteral("-1")}})});
    Value row = list(true, {{"symbol", QStringLiteral("BTC-USDT-SWAP")}, {"orderId", id},
                            {"clientOrderId", QString::fromLatin1(clientId)}, {"type", QStringLiteral("LIMIT")},
                            {"side", QStringLiteral("BUY")}, {"price", 90}, {"baseQty", 0.01}, {"qty", 0.01}});
    if (withLegs) {
      row.insert(QStringLiteral("attachAlgoOrds"), legs);
      row.insert(QStringLiteral("takeProfitPrice"), 120);
    }
    return row;
  }
  Value spotLimit(const char* clientId, bool withLegs) {
    QJsonObject args{{"instId", "BTC-USDT"}, {"clOrdId", clientId}, {"side", "buy"}, {"ordType", "limit"},
                     {"px", "100"}, {"sz", "0.5"}};
    const QString id = placeOnBook(Kind::order, args);
    Value row = list(false, {{"symbol", QStringLiteral("BTC-USDT")}, {"orderId", id},
                             {"clientOrderId", QString::fromLatin1(clientId)}, {"type", QStringLiteral("LIMIT")},
                             {"side", QStringLiteral("BUY")}, {"price", 100}, {"qty", 0.5}});
    if (withLegs) {
      row.insert(QStringLiteral("attachAlgoOrds"),
                 Value(ValueList{Value::object({{QStringLiteral("attachAlgoClOrdId"), QStringLiteral("s1att")},
                                                {QStringLiteral("tpTriggerPx"), QStringLiteral("130")},
                                                {QStringLiteral("slTriggerPx"), QStringLiteral("80")}})}));
    }
    return row;
  }
};

TEST_F(OkxPriceMoveTest, ASwapLimitPriceIsAmendedInPlace) {
  warmSwapSocket();
  const Value row = swapLimit("m1");
  const QString id = row.value("orderId").toString();
  const OrderResult result = moveLimit(true, row, 95.37);
  ASSERT_TRUE(result.success) << text(result).toStdString();
  EXPECT_EQ(onBook(Kind::order, id)->value("px").toString(), QStringLiteral("95.3"));
  EXPECT_EQ(live(), 1);
  EXPECT_EQ(trade.ops(), QList<QString>{QStringLiteral("amend-order")});
  const QList<Value> rows = listed(true, id);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.front().value("price"), Value(95.37));
}

// Once the amend reached OKX, or may have, it is the move's end: nothing
// is cancelled, nothing placed. An amend without its reply is settled by
// the order's row: done when the row shows the new price.
TEST_F(OkxPriceMoveTest, ASwapAmendThatReachedOkxIsFinal) {
  warmSwapSocket();
  const struct {
    const char* name;
    OkxTradeFault fault;
    bool success;
    const char* px;  // on the book afterwards
  } cases[] = {
      {"refused", OkxTradeFault::refuse, false, "90"},
      {"answer withheld after the change", OkxTradeFault::withholdReply, true, "96"},
      {"ignored", OkxTradeFault::ignore, false, "90"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray clientId = "f" + QByteArray::number(++n);
    const Value row = swapLimit(clientId.constData());
    const QString id = row.value("orderId").toString();
    trade.faultNextOp(QStringLiteral("amend-order"), c.fault, 1, QStringLiteral("51000"), QStringLiteral("Parameter px error"));
    const OrderResult result = moveLimit(true, row, 96);
    EXPECT_EQ(result.success, c.success) << text(result).toStdString();
    if (!c.success) {
      EXPECT_EQ(result.requestId, QStringLiteral("okx-open-order-amend-failed"));
    }
    if (c.fault == OkxTradeFault::refuse) {
      EXPECT_EQ(text(result), QStringLiteral("Parameter px error"));
    }
    EXPECT_EQ(onBook(Kind::order, id)->value("px").toString(), QString::fromLatin1(c.px));
    EXPECT_EQ(onBook(Kind::order, id)->value("state").toString(), QStringLiteral("live"));
    EXPECT_EQ(listed(true, id).front().value("price"), c.success ? Value(96.0) : Value(90));
  }
  EXPECT_EQ(live(), 3);
  EXPECT_EQ(trade.ops().count(QStringLiteral("cancel-order")), 0);
  EXPECT_EQ(restCalls("/api/v5/trade/cancel-order") + restCalls("/api/v5/trade/order"), 0);
}

// A swap socket never logged in: the amend never left, so the order is
// cancelled and placed again at the new price, with its attached legs.
TEST_F(OkxPriceMoveTest, ASwapAmendThatNeverLeftIsPlacedAgainWithItsLegs) {
  const Value row = swapLimit("n1", true);
  const QString id = row.value("orderId").toString();
  const OrderResult result = moveLimit(true, row, 97);
  ASSERT_TRUE(result.success) << text(result).toStdString();
  EXPECT_EQ(onBook(Kind::order, id)->value("state").toString(), QStringLiteral("canceled"));
  const QList<QJsonObject> working = trade.book().live(kKey);
  ASSERT_EQ(working.size(), 1);
  EXPECT_EQ(working.front().value("px").toString(), QStringLiteral("97"));
  const QJsonArray legs = working.front().value("attachAlgoOrds").toArray();
  ASSERT_EQ(legs.size(), 1);
  EXPECT_EQ(legs.at(0).toObject().value("tpOrdPx").toString(), QStringLiteral("120"))
      << QJsonDocument(legs.at(0).toObject()).toJson().toStdString();
}

TEST_F(OkxPriceMoveTest, ASpotLimitPriceIsAmendedOverTheSocketOrWithItsLegsOverRest) {
  // No legs: the trade socket, floored to the tick.
  const Value plain = spotLimit("p1", false);
  const OrderResult socket = moveLimit(false, plain, 101.27);
  ASSERT_TRUE(socket.success) << text(socket).toStdString();
  EXPECT_EQ(onBook(Kind::order, plain.value("orderId").toString())->value("px").toString(), QStringLiteral("101.2"));
  EXPECT_EQ(trade.ops(), QList<QString>{QStringLiteral("amend-order")});
  // The list shows the dragged price.
  EXPECT_EQ(listed(false, plain.value("orderId").toString()).front().value("price"), Value(101.27));

  // Legs: one REST amend carrying the new price and both legs as they are.
  const Value legged = spotLimit("p2", true);
  const OrderResult rest = moveLimit(false, legged, 102);
  ASSERT_TRUE(rest.success) << text(rest).toStdString();
  ASSERT_EQ(trade.restAmends().size(), 1);
  const QJsonObject body = trade.restAmends().front();
  EXPECT_EQ(body.value("newPx").toString(), QStringLiteral("102"));
  const QJsonObject leg = body.value("attachAlgoOrds").toArray().at(0).toObject();
  EXPECT_EQ(leg.value("attachAlgoClOrdId").toString(), QStringLiteral("s1att"));
  EXPECT_EQ(leg.value("newTpTriggerPx").toString(), QStringLiteral("130"));
  EXPECT_EQ(leg.value("newSlTriggerPx").toString(), QStringLiteral("80"));
  EXPECT_EQ(onBook(Kind::order, legged.value("orderId").toString())->value("px").toString(), QStringLiteral("102"));
  EXPECT_EQ(live(), 2);

  // OKX refuses the amend: final, no cancel.
  trade.refuseNextRest(QStringLiteral("/api/v5/trade/amend-order"), QStringLiteral("51000"), QStringLiteral("Parameter px error"));
  const OrderResult refused = moveLimit(false, legged, 103);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(text(refused), QStringLiteral("Parameter px error"));
  EXPECT_EQ(live(), 2);

  // The amend took but its answer was lost: the order's row shows it done,
  // never a second order.
  trade.doThenAnswer(QStringLiteral("/api/v5/trade/amend-order"), HttpAnswer::dropped());
  const OrderResult lost = moveLimit(false, legged, 104);
  EXPECT_TRUE(lost.success) << text(lost).toStdString();
  EXPECT_EQ(onBook(Kind::order, legged.value("orderId").toString())->value("px").toString(), QStringLiteral("104"));
  EXPECT_EQ(live(), 2);
  EXPECT_EQ(trade.ops().count(QStringLiteral("cancel-order")), 0);
  EXPECT_EQ(restCalls("/api/v5/trade/order"), 0);
}

class OkxSpotTriggerMoveTest : public OkxTradeLineTest {
 protected:
  // A spot trigger sell of 0.5 at trigger 95 with a TP of 80 on the book
  // and in the list.
  Value spotTrigger(const char* clientAlgoId, const char* planType = "trigger") {
    const QString id = placeOnBook(Kind::algo, {{"instId", "BTC-USDT"}, {"algoClOrdId", clientAlgoId}, {"side", "sell"},
                                               {"ordType", "trigger"}, {"triggerPx", "95"}, {"orderPx", "-1"}, {"sz", "0.5"}});
    return list(false, {{"symbol", QStringLiteral("BTC-USDT")}, {"algoId", id}, {"orderId", id},
                        {"clientAlgoId", QString::fromLatin1(clientAlgoId)},
                        {"clientOrderId", QString::fromLatin1(clientAlgoId)}, {"planType", QString::fromLatin1(planType)},
                        {"type", QStringLiteral("TRIGGER")}, {"side", QStringLiteral("SELL")}, {"isAlgo", true},
                        {"isPlan", true}, {"triggerPrice", 95}, {"stopPrice", 95}, {"price", 0}, {"qty", 0.5},
                        {"baseQty", 0.5}, {"takeProfitPrice", 80}});
  }
};

TEST_F(OkxSpotTriggerMoveTest, ATriggerOrderIsCancelledAloneAndPlacedAgainAtTheNewTrigger) {
  const Value row = spotTrigger("grp1");
  // Another order of the same group stays on OKX.
  const QString other = placeOnBook(Kind::algo, {{"instId", "BTC-USDT"}, {"algoClOrdId", "grp1sl"}, {"side", "sell"},
                                                 {"ordType", "conditional"}, {"slTriggerPx", "70"}, {"sz", "0.5"}});
  const OrderResult result = moveLimit(false, row, 93);
  ASSERT_TRUE(result.success) << text(result).toStdString();
  EXPECT_EQ(result.raw->value("__localNewPrice").toDouble(), 93);
  EXPECT_EQ(onBook(Kind::algo, row.value("algoId").toString())->value("state").toString(), QStringLiteral("canceled"));
  EXPECT_EQ(onBook(Kind::algo, other)->value("state").toString(), QStringLiteral("live"));
  const QList<QJsonObject> algos = trade.book().live(kKey, Kind::algo);
  ASSERT_EQ(algos.size(), 2);
  const QJsonObject rebuilt = algos.back();
  EXPECT_EQ(rebuilt.value("triggerPx").toString(), QStringLiteral("93"));
  // The group's key with a mark of its own: OKX takes a client id once.
  EXPECT_TRUE(rebuilt.value("algoClOrdId").toString().startsWith(QStringLiteral("grp1r")));
  EXPECT_EQ(rebuilt.value("sz").toString(), QStringLiteral("0.5"));
  // The list shows the rebuilt order once, at its new trigger.
  const QList<Value> rows = listed(false, rebuilt.value("algoId").toString());
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.front().value("triggerPrice").toDouble(), 93);
  EXPECT_EQ(rows.front().value("takeProfitPrice").toDouble(), 80);
  EXPECT_EQ(rows.front().value("groupKey").toString(), QStringLiteral("grp1"));
  EXPECT_TRUE(listed(false, row.value("algoId").toString()).isEmpty());
}

// Refusals before the cancel leave the order where it is; a placement
// refused after it says what was removed.
TEST_F(OkxSpotTriggerMoveTest, ARebuildThatCannotFinishSaysWhatItRemoved) {
  const Value trailing = spotTrigger("tr1", "move_order_stop");
  const OrderResult refused = moveLimit(false, trailing, 93);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.requestId, QStringLiteral("okx-spot-open-order-tpsl-rebuild-trailing-not-supported"));
  EXPECT_EQ(live(Kind::algo), 1);

  const Value row = spotTrigger("gone1");
  okx.failNext(QStringLiteral("/api/v5/trade/order-algo"),
               OkxImitation::error(200, QStringLiteral("51008"), QStringLiteral("Insufficient balance")));
  const OrderResult lost = moveLimit(false, row, 93);
  EXPECT_FALSE(lost.success);
  EXPECT_EQ(lost.requestId, QStringLiteral("okx-spot-open-order-tpsl-rebuild-submit-failed"));
  EXPECT_TRUE(text(lost).contains(QStringLiteral("SELL BTC-USDT @95 TP 80"))) << text(lost).toStdString();
  EXPECT_TRUE(text(lost).contains(QStringLiteral("no longer in place"))) << text(lost).toStdString();
  EXPECT_EQ(onBook(Kind::algo, row.value("algoId").toString())->value("state").toString(), QStringLiteral("canceled"));
  EXPECT_EQ(live(Kind::algo), 1);  // the trailing order only
}

}  // namespace
}  // namespace kw::test
