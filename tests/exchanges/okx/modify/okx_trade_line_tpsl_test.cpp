// OKX take-profit and stop-loss moves end to end: dragged lines through the
// trade-line gateway and the panel's spot update, each shape of order its
// own road, and the faults on the way.
#include "exchanges/okx/modify/okx_trade_line_fixture.h"

#include <QJsonDocument>

namespace kw::test {
namespace {

class OkxTpSlMoveTest : public OkxTradeLineTest {
 protected:
  // A spot limit buy of 0.5 at 100 on the book and in the list; with legs,
  // its attached TP 110 and SL 90.
  Value spotLimit(const char* clientId, bool withLegs) {
    const QString id = placeOnBook(Kind::order, {{"instId", "BTC-USDT"}, {"clOrdId", clientId}, {"side", "buy"},
                                                 {"ordType", "limit"}, {"px", "100"}, {"sz", "0.5"}});
    const Value legs = Value(ValueList{Value::object({{QStringLiteral("attachAlgoId"), QStringLiteral("9001")},
                                                      {QStringLiteral("attachAlgoClOrdId"), QString::fromLatin1(clientId) + "att"},
                                                      {QStringLiteral("tpTriggerPx"), QStringLiteral("110")},
                                                      {QStringLiteral("tpOrdPx"), QStringLiteral("-1")},
                                                      {QStringLiteral("slTriggerPx"), QStringLiteral("90")},
                                                      {QStringLiteral("slOrdPx"), QStringLiteral("-1")}})});
    return list(false, {{"symbol", QStringLiteral("BTC-USDT")}, {"orderId", id},
                        {"clientOrderId", QString::fromLatin1(clientId)}, {"type", QStringLiteral("LIMIT")},
                        {"side", QStringLiteral("BUY")}, {"price", 100}, {"qty", 0.5}, {"time", 1}},
                withLegs ? legs : Value());
  }
  // A spot conditional sell with TP 110 and SL 90.
  Value spotConditional(const char* clientAlgoId) {
    const QString id = placeOnBook(Kind::algo, {{"instId", "BTC-USDT"}, {"algoClOrdId", clientAlgoId}, {"side", "sell"},
                                               {"ordType", "oco"}, {"tpTriggerPx", "110"}, {"slTriggerPx", "90"},
                                               {"sz", "0.5"}});
    return list(false, {{"symbol", QStringLiteral("BTC-USDT")}, {"algoId", id}, {"orderId", id},
                        {"clientAlgoId", QString::fromLatin1(clientAlgoId)}, {"planType", QStringLiteral("oco")},
                        {"type", QStringLiteral("OCO")}, {"side", QStringLiteral("SELL")}, {"isAlgo", true},
                        {"triggerPrice", 90}, {"qty", 0.5}, {"baseQty", 0.5}, {"takeProfitPrice", 110},
                        {"stopLossPrice", 90}, {"tpTriggerPx", 110}, {"slTriggerPx", 90}});
  }
  QJsonObject lastAmendLeg() const {
    return trade.restAmends().back().value("attachAlgoOrds").toArray().at(0).toObject();
  }
};

TEST_F(OkxTpSlMoveTest, ASpotOrdersAttachedLegsAreAmendedThroughItKeptLegAndAll) {
  const Value row = spotLimit("a1", true);
  const OrderResult dragged = moveTpSl(false, false, true, row, 115);
  ASSERT_TRUE(dragged.success) << text(dragged).toStdString();
  EXPECT_EQ(dragged.raw->value("__localNewPrice").toDouble(), 100);
  QJsonObject leg = lastAmendLeg();
  EXPECT_EQ(leg.value("newTpTriggerPx").toString(), QStringLiteral("115"));
  EXPECT_EQ(leg.value("newSlTriggerPx").toString(), QStringLiteral("90"));
  const Value shown = listed(false, row.value("orderId").toString()).front();
  EXPECT_EQ(shown.value("takeProfitPrice").toDouble(), 115);
  const Value entry = shown.value("attachAlgoOrds").at(0);
  EXPECT_EQ(entry.value("tpTriggerPx").toDouble(), 115);
  EXPECT_EQ(entry.value("attachAlgoId"), Value("9001"));

  // The gateway clears the TP: 0 for it, the SL as it stands.
  const OrderResult cleared =
      kept(run(gateway.clearOkxSpotOpenOrderTpSl(kOkxMoveAccount, true, TradeLineEntity::fromRaw(shown),
                                                 QStringLiteral("BTC-USDT"))));
  ASSERT_TRUE(cleared.success) << text(cleared).toStdString();
  leg = lastAmendLeg();
  EXPECT_EQ(leg.value("newTpTriggerPx").toString(), QStringLiteral("0"));
  EXPECT_EQ(leg.value("newSlTriggerPx").toString(), QStringLiteral("90"));
  EXPECT_EQ(live(), 1);
  EXPECT_EQ(trade.ops().count(QStringLiteral("cancel-order")), 0);
}

// A plain order without legs: OKX cannot add them, so it is cancelled and
// placed again with them, once the cancel is known; a placement refused
// after the cancel says what was removed.
TEST_F(OkxTpSlMoveTest, APlainSpotOrderIsPlacedAgainWithItsLegsOnlyOnceItsCancelIsKnown) {
  const struct {
    const char* name;
    std::function<void(const QString& id)> fault;
    const char* code;  // none for a success
    int live;          // orders of the move working afterwards
  } cases[] = {
      {"answered", [](const QString&) {}, nullptr, 1},
      {"cancel answer withheld: OKX's record settles it",
       [&](const QString&) { trade.faultNextOp(QStringLiteral("cancel-order"), OkxTradeFault::withholdReply); }, nullptr, 1},
      {"cancel ignored: OKX still holds the order",
       [&](const QString&) { trade.faultNextOp(QStringLiteral("cancel-order"), OkxTradeFault::ignore); },
       "okx-spot-open-order-tpsl-replace-cancel-failed", 1},
      {"filled meanwhile", [&](const QString& id) { trade.book().setState(kKey, Kind::order, id, QStringLiteral("filled")); },
       "okx-spot-open-order-tpsl-replace-cancel-failed", 0},
      {"placement refused after the cancel",
       [&](const QString&) {
         okx.failNext(QStringLiteral("/api/v5/trade/order"),
                      OkxImitation::error(200, QStringLiteral("51008"), QStringLiteral("Insufficient balance")));
       },
       "okx-spot-open-order-tpsl-replace-submit-failed", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray clientId = "p" + QByteArray::number(++n);
    const Value row = spotLimit(clientId.constData(), false);
    const int before = live();
    c.fault(row.value("orderId").toString());
    const OrderResult result = updateSpotTpSl(row, std::nullopt, 120.0);
    EXPECT_EQ(result.success, c.code == nullptr) << text(result).toStdString();
    if (c.code) {
      EXPECT_EQ(result.requestId, QString::fromLatin1(c.code));
    }
    EXPECT_EQ(live() - before + 1, c.live);
    if (!c.code) {
      const QJsonObject placed = trade.book().live(kKey).back();
      EXPECT_EQ(placed.value("px").toString(), QStringLiteral("100"));
      EXPECT_EQ(placed.value("sz").toString(), QStringLiteral("0.5"));
      EXPECT_EQ(placed.value("attachAlgoOrds").toArray().at(0).toObject().value("tpTriggerPx").toString(),
                QStringLiteral("120"));
    }
    if (c.code && QString::fromLatin1(c.code).endsWith(QLatin1String("submit-failed"))) {
      EXPECT_TRUE(text(result).contains(QStringLiteral("BUY BTC-USDT @100"))) << text(result).toStdString();
      EXPECT_TRUE(text(result).contains(QStringLiteral("Insufficient balance")));
    }
  }
  // The unanswered cancels were settled by OKX's record of the order.
  EXPECT_EQ(printed.count(QStringLiteral("[OKX][Cancel][settle]")), 2);
}

TEST_F(OkxTpSlMoveTest, ASpotAlgoOrderIsAmendedAndRebuiltOnlyWhereOkxAllowsIt) {
  // Amended: the moved leg, the other from the row.
  const Value amended = spotConditional("c1");
  const OrderResult moved = moveTpSl(false, false, false, amended, 85);
  ASSERT_TRUE(moved.success) << text(moved).toStdString();
  const QJsonObject body = trade.restAmends().back();
  EXPECT_EQ(body.value("algoId").toString(), amended.value("algoId").toString());
  EXPECT_EQ(body.value("newSlTriggerPx").toString(), QStringLiteral("85"));
  EXPECT_EQ(body.value("newTpTriggerPx").toString(), QStringLiteral("110"));
  EXPECT_EQ(onBook(Kind::algo, amended.value("algoId").toString())->value("slTriggerPx").toString(), QStringLiteral("85"));

  // The order is gone: final, nothing cancelled or placed.
  const Value gone = spotConditional("c2");
  trade.refuseNextRest(QStringLiteral("/api/v5/trade/amend-algos"), QStringLiteral("51000"), QStringLiteral("Order does not exist"));
  const OrderResult refused = updateSpotTpSl(gone, 80.0, std::nullopt);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.requestId, QStringLiteral("okx-spot-open-order-tpsl-amend-failed"));
  EXPECT_EQ(text(refused), QStringLiteral("Order does not exist"));
  EXPECT_EQ(live(Kind::algo), 2);

  // OKX does not offer the change: the order alone is cancelled and placed
  // again with both legs.
  trade.refuseNextRest(QStringLiteral("/api/v5/trade/amend-algos"), QStringLiteral("51000"), QStringLiteral("Operation not supported"));
  const OrderResult rebuilt = updateSpotTpSl(gone, 80.0, std::nullopt);
  ASSERT_TRUE(rebuilt.success) << text(rebuilt).toStdString();
  EXPECT_EQ(onBook(Kind::algo, gone.value("algoId").toString())->value("state").toString(), QStringLiteral("canceled"));
  const QList<QJsonObject> algos = trade.book().live(kKey, Kind::algo);
  ASSERT_EQ(algos.size(), 2);
  EXPECT_EQ(algos.back().value("ordType").toString(), QStringLiteral("oco"));
  EXPECT_EQ(algos.back().value("slTriggerPx").toString(), QStringLiteral("80"));
  EXPECT_EQ(algos.back().value("tpTriggerPx").toString(), QStringLiteral("110"));
}

class OkxSwapTpSlMoveTest : public OkxTradeLineTest {};

TEST_F(OkxSwapTpSlMoveTest, ASwapOrdersAttachedLegIsAmendedAloneThroughIt) {
  const QString id = placeOnBook(Kind::order, {{"instId", "BTC-USDT-SWAP"}, {"clOrdId", "s1"}, {"side", "buy"},
                                               {"ordType", "limit"}, {"px", "90"}, {"sz", "1"}});
  const Value row = list(true, {{"symbol", QStringLiteral("BTC-USDT-SWAP")}, {"orderId", id},
                                {"clientOrderId", QStringLiteral("s1")}, {"type", QStringLiteral("LIMIT")},
                                {"side", QStringLiteral("BUY")}, {"price", 90}, {"stopLossPrice", 80},
                                {"attachAlgoOrds", Value(ValueList{Value::object(
                                                       {{QStringLiteral("attachAlgoId"), QStringLiteral("5")},
                                                        {QStringLiteral("tpTriggerPx"), QStringLiteral("120")},
                                                        {QStringLiteral("slTriggerPx"), QStringLiteral("80")}})})}});
  const OrderResult result = moveTpSl(true, false, false, row, 85);
  ASSERT_TRUE(result.success) << text(result).toStdString();
  const QJsonArray legs = trade.restAmends().back().value("attachAlgoOrds").toArray();
  ASSERT_EQ(legs.size(), 1);
  EXPECT_EQ(legs.at(0).toObject().value("newSlTriggerPx").toString(), QStringLiteral("85"));
  EXPECT_FALSE(legs.at(0).toObject().contains("newTpTriggerPx"));
  const Value shown = listed(true, id).front();
  EXPECT_EQ(shown.value("stopLossPrice").toDouble(), 85);
  EXPECT_EQ(shown.value("attachAlgoOrds").at(0).value("tpTriggerPx"), Value("120"));
  EXPECT_EQ(live(), 1);
}

// A position's leg: its own algo id, else the listed protective order of
// its side that carries the leg.
TEST_F(OkxSwapTpSlMoveTest, APositionsLegIsTheAlgoOrderThatHoldsIt) {
  const auto protective = [&](const char* clientAlgoId, const char* side) {
    const QString id = placeOnBook(Kind::algo, {{"instId", "BTC-USDT-SWAP"}, {"algoClOrdId", clientAlgoId},
                                               {"ordType", "conditional"}, {"slTriggerPx", "80"}, {"sz", "1"}});
    list(true, {{"symbol", QStringLiteral("BTC-USDT-SWAP")}, {"algoId", id}, {"orderId", id},
                {"clientAlgoId", QString::fromLatin1(clientAlgoId)}, {"isAlgo", true}, {"reduceOnly", true},
                {"positionSide", QString::fromLatin1(side)}, {"stopLossPrice", 80}});
    return id;
  };
  const QString shortLeg = protective("sh1", "SHORT");
  const QString longLeg = protective("lo1", "LONG");
  const Value position = Value::object({{QStringLiteral("accountKey"), kOkxMoveAccount}, {QStringLiteral("platform"), QStringLiteral("OKX")},
                                        {QStringLiteral("symbol"), QStringLiteral("BTC-USDT-SWAP")},
                                        {QStringLiteral("positionSide"), QStringLiteral("LONG")},
                                        {QStringLiteral("stopLossPrice"), 80}});
  const OrderResult bySide = moveTpSl(true, true, false, position, 82);
  ASSERT_TRUE(bySide.success) << text(bySide).toStdString();
  EXPECT_EQ(onBook(Kind::algo, longLeg)->value("slTriggerPx").toString(), QStringLiteral("82"));
  EXPECT_EQ(onBook(Kind::algo, shortLeg)->value("slTriggerPx").toString(), QStringLiteral("80"));
  EXPECT_EQ(listed(true, longLeg).front().value("stopLossPrice").toDouble(), 82);

  // Its own id goes first; the take profit is not touched.
  Value named = position.shallowCopy();
  named.insert(QStringLiteral("slAlgoId"), shortLeg);
  const OrderResult direct = moveTpSl(true, true, false, named, 78);
  ASSERT_TRUE(direct.success) << text(direct).toStdString();
  const QJsonObject body = trade.restAmends().back();
  EXPECT_EQ(body.value("algoId").toString(), shortLeg);
  EXPECT_FALSE(body.contains("newTpTriggerPx"));
  EXPECT_EQ(onBook(Kind::algo, shortLeg)->value("slTriggerPx").toString(), QStringLiteral("78"));

  // Nothing listed carries a take profit.
  const OrderResult missing = moveTpSl(true, true, true, position, 130);
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.requestId, QStringLiteral("okx-position-tpsl-algo-missing"));
  EXPECT_EQ(liveAll(), 2);
}

}  // namespace
}  // namespace kw::test
