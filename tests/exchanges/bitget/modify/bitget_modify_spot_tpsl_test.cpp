/*
 * Rests an order in the imitation's book, refreshes the service's list and hands the resulting row
 * to a drag or a panel edit, because the move is worked out from that row and not from the book.
 * After the move the tests compare the request body that went out, the orders the book holds and
 * the rows the list shows. Faults are planted between the refresh and the move, so the row on
 * which the move acts can be older than the book. The result's requestId names the check that
 * stopped a move, and its message is what the trader reads.
 */
#include "common/i18n/translation.h"
#include "exchanges/bitget/modify/bitget_modify_fixture.h"

#include <gtest/gtest.h>

#include <limits>

// Take profit and stop loss of Bitget spot orders: a plain limit order is
// replaced in one request with the new preset legs, another kind cancelled
// and placed again; both through the trade-line gateway and the panel's
// update operation, on the imitation's book.
namespace kw {
namespace {

using test::BitgetOrderKind;
using test::HttpAnswer;
using test::kBitgetMoveAccount;

class TradeLineBitgetSpotTpSlTest : public test::TradeLineBitgetTest {
 protected:
  static inline const QString kPlacePlan = QStringLiteral("/api/v2/spot/trade/place-plan-order");
  static inline const QString kCancelPlan = QStringLiteral("/api/v2/spot/trade/cancel-plan-order");

  // A resting limit buy of 0.01 at 60000 with a TP of 65000 (executed at
  // 64990) and an SL of 55000, as the lists show it.
  Value restLimit(const QString& clientOid = QStringLiteral("kw-spot-tpsl")) {
    const QString id = rest(BitgetOrderKind::Spot, {{"orderType", "limit"}, {"side", "buy"}, {"force", "gtc"},
                                                    {"price", "60000"}, {"size", "0.01"}, {"clientOid", clientOid},
                                                    {"presetTakeProfitPrice", "65000"},
                                                    {"executeTakeProfitPrice", "64990"},
                                                    {"presetStopLossPrice", "55000"}});
    // The order was written straight into the book, so the service knows it only after a refresh;
    // without one rowOf finds no row.
    refresh(false);
    Value row = rowOf(false, id);
    // The list writes no execution prices; the panel's rows carry them.
    row.insert(QStringLiteral("executeTakeProfitPrice"), 64990);
    return row;
  }
  // A resting spot plan buy at market when 59000 trades, carrying a TP,
  // whose row does not name its exchange.
  Value restPlanWithoutPlatform() {
    const QString id = rest(BitgetOrderKind::SpotPlan, {{"orderType", "market"}, {"side", "buy"}, {"size", "0.01"},
                                                        {"triggerPrice", "59000"}, {"triggerType", "fill_price"},
                                                        {"clientOid", "kw-plan-tpsl"}});
    refresh(false);
    Value row = rowOf(false, id);
    // A row that names Bitget and is a plan order is refused by a drag with
    // bitget-spot-trigger-main-tpsl-unsupported. Taking the platform out is what lets the tests
    // reach the path that cancels and places again.
    row.remove(QStringLiteral("platform"));
    // The order itself was rested without a preset leg, so this 64000 exists in the row alone. The
    // tests then drag to 65000, which is a real change and not a no-op.
    row.insert(QStringLiteral("takeProfitPrice"), 64000);
    return row;
  }
  // Calls the service directly, past the gateway. The stop loss comes before the take profit, and
  // both are the complete wanted state: update(row, 56000, 0) sets the stop loss to 56000 and
  // removes the take profit.
  OrderResult update(const Value& row, double stopLoss, double takeProfit) {
    return checked(run(service->updateBitgetSpotOpenOrderTpSlByAccountKey(kBitgetMoveAccount, row, QStringLiteral("BTCUSDT"),
                                                                         stopLoss, takeProfit)));
  }
  // Counts POST calls only, so reads by another method do not move the number. It runs over the
  // whole test; compare a value taken before with one taken after.
  int changingCalls() const {
    int n = 0;
    for (const test::BitgetSignedCall& call : imitation.signedCalls()) n += call.method == "POST" ? 1 : 0;
    return n;
  }
};

// The replacement is a new order, so its body has to repeat everything that must survive: price,
// size and the take profit with its execution price, although only the stop loss was dragged.
TEST_F(TradeLineBitgetSpotTpSlTest, ADraggedStopLossReplacesTheOrderWithTheOtherLegKept) {
  const Value row = restLimit();
  const QString oldId = OrderRows::text(row.value(QStringLiteral("orderId")));
  // The drag goes down from 55000 and ends slightly off the price scale, at 54000.004; the odd
  // 0.004 is dropped downwards and 54000 is sent.
  const OrderResult result = moveTpSl(false, false, row, 54000.004);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  const QJsonObject body = lastBody(kSpotReplace);
  EXPECT_EQ(body.value("orderId").toString(), oldId);
  EXPECT_EQ(body.value("price").toString(), QStringLiteral("60000"));
  EXPECT_EQ(body.value("size").toString(), QStringLiteral("0.01"));
  EXPECT_EQ(body.value("presetTakeProfitPrice").toString(), QStringLiteral("65000"));
  EXPECT_EQ(body.value("executeTakeProfitPrice").toString(), QStringLiteral("64990"));
  // Aligned to the price scale in the direction of the drag.
  EXPECT_EQ(body.value("presetStopLossPrice").toString(), QStringLiteral("54000"));
  // The resting order had no execution price for its stop loss, so the replacement must not invent
  // one.
  EXPECT_FALSE(body.contains(QStringLiteral("executeStopLossPrice")));

  // The new order has an id of its own, which only the answer tells; the checks on the list and
  // the book below look it up by that id.
  const QString newId = OrderRows::text(result.raw->value(QStringLiteral("data")).value(QStringLiteral("orderId")));
  // The test calls no refresh after the move, so the exchange of the old row for the new one has
  // to come from the move itself.
  EXPECT_TRUE(rowsWhere(false, "orderId", oldId).isEmpty());
  const Value shown = rowOf(false, newId);
  EXPECT_DOUBLE_EQ(numberOf(shown, "stopLossPrice"), 54000);
  EXPECT_DOUBLE_EQ(numberOf(shown, "takeProfitPrice"), 65000);
  EXPECT_DOUBLE_EQ(numberOf(shown, "executeTakeProfitPrice"), 64990);
  EXPECT_TRUE(shown.value(QStringLiteral("__localOptimisticAmend")).toBool());
  // The cue is looked up by the key of the row the drag started from, which is the old order's,
  // not by one made from the replacement.
  EXPECT_TRUE(service->pendingTpSlCue(OrderRows::pendingOrderCueKey(kBitgetMoveAccount, false, row)).has_value());
  EXPECT_EQ(openOnExchange(BitgetOrderKind::Spot), 1);
  EXPECT_EQ(test::field(exchangeOrder(BitgetOrderKind::Spot, newId)->fields, "presetStopLossPrice"), QStringLiteral("54000"));
}

// A removed leg is expressed by leaving its preset field out of the body. This differs from the
// futures orders, where a missing leg is sent as "0".
TEST_F(TradeLineBitgetSpotTpSlTest, ThePanelsUpdateSetsBothLegsAndAZeroRemovesOne) {
  const Value row = restLimit();
  const OrderResult result = update(row, 56000, 0);
  ASSERT_TRUE(result.success) << messageOf(result).toStdString();
  const QJsonObject body = lastBody(kSpotReplace);
  EXPECT_FALSE(body.contains(QStringLiteral("presetTakeProfitPrice")));
  EXPECT_EQ(body.value("presetStopLossPrice").toString(), QStringLiteral("56000"));
  const std::vector<Value>& rows = openOrders(false).items();
  // An assertion and not an expectation, since rows[0] is read next and an empty list would be
  // read out of bounds.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(numberOf(rows[0], "takeProfitPrice"), 0);
  EXPECT_DOUBLE_EQ(numberOf(rows[0], "stopLossPrice"), 56000);
  EXPECT_EQ(openOnExchange(BitgetOrderKind::Spot), 1);
}

// Two of the cases are no-ops that count as success and the others are refusals; what they share
// is that no POST goes out. The expected code shows that the intended check stopped the move and
// not another one.
TEST_F(TradeLineBitgetSpotTpSlTest, WhatIsRefusedBeforeAnythingIsSent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Value row = restLimit();
  // The variants are made from copies, so that the changed fields stay out of the row which the
  // remaining cases use.
  Value market = row.shallowCopy();
  // A price of 0 is the only difference from the limit row, and it is enough for the move to treat
  // the order as a market order.
  market.insert(QStringLiteral("price"), 0);
  Value noSide = row.shallowCopy();
  noSide.insert(QStringLiteral("side"), QStringLiteral("LONG"));
  Value plan = row.shallowCopy();
  plan.insert(QStringLiteral("isPlan"), true);
  // The two no-ops sit at the edge of "unchanged": the drag ends 5e-9 beside 65000, and the
  // panel's 65000.000005 becomes 65000 once aligned, with the stop loss given again as 55000.
  const struct {
    const char* name;
    std::function<OrderResult()> move;
    bool success;
    const char* code;
  } cases[] = {
      {"the take profit where it is", [&] { return moveTpSl(false, true, row, 65000 + 5e-9); }, true,
       "bitget-spot-open-order-tpsl-noop"},
      {"a take profit that aligns onto the current one", [&] { return update(row, 55000, 65000.000005); }, true,
       "bitget-spot-open-order-tpsl-noop"},
      {"a buy's take profit at its price", [&] { return moveTpSl(false, true, row, 60000); }, false,
       "bitget-spot-open-order-tp-direction-invalid"},
      {"a buy's stop loss above its price", [&] { return moveTpSl(false, false, row, 60100); }, false,
       "bitget-spot-open-order-sl-direction-invalid"},
      {"a side that is neither", [&] { return moveTpSl(false, true, noSide, 66000); }, false, "bitget-spot-side-invalid"},
      {"a plan order of Bitget", [&] { return moveTpSl(false, true, plan, 66000); }, false,
       "bitget-spot-trigger-main-tpsl-unsupported"},
      {"a plan order through the panel", [&] { return update(plan, 55000, 66000); }, false,
       "bitget-spot-plan-modify-unsupported"},
      // A market order placed again would fill at once without its legs.
      {"a market order", [&] { return moveTpSl(false, true, market, 66000); }, false,
       "bitget-spot-market-order-tpsl-unsupported"},
      // A price that is no number is no price and no removal.
      {"a take profit that is no number", [&] { return update(row, 55000, nan); }, false, "bitget-spot-tpsl-price-invalid"},
      {"a stop loss that is no number", [&] { return update(row, nan, 65000); }, false, "bitget-spot-tpsl-price-invalid"},
  };
  // Taken once before the loop, so the comparison after it covers all the cases together.
  const int before = changingCalls();
  for (const auto& c : cases) {
    const OrderResult result = c.move();
    EXPECT_EQ(result.success, c.success) << c.name << ": " << messageOf(result).toStdString();
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    if (!c.success) {
      EXPECT_FALSE(messageOf(result).isEmpty()) << c.name;
    }
  }
  EXPECT_EQ(changingCalls(), before);
  EXPECT_EQ(openOnExchange(BitgetOrderKind::Spot), 1);
  EXPECT_EQ(rowsWhere(false, "orderId", OrderRows::text(row.value(QStringLiteral("orderId")))).size(), 1);
}

TEST_F(TradeLineBitgetSpotTpSlTest, AReplacementWhoseAnswerWentWrongLeavesOneOrder) {
  // The fault gets the order's id because the first case has to fill that very order; moved says
  // whether the exchange ends up with a replacement.
  const struct {
    const char* name;
    std::function<void(test::BitgetImitation&, const QString& orderId)> fault;
    bool moved;
  } cases[] = {
      {"refused: the order filled",
       [](test::BitgetImitation& b, const QString& id) { b.fill(test::kBitgetMoveKey, BitgetOrderKind::Spot, id); }, false},
      {"answer lost, done",
       [](test::BitgetImitation& b, const QString&) {
         // The book carries the replacement out and only then is the answer dropped. The move must
         // find out that it was done and report success, without leaving a second order.
         b.orders().failAfterHandling(QStringLiteral("/api/v2/spot/trade/cancel-replace-order"), HttpAnswer::dropped(), 3);
       },
       true},
      // Every attempt lost (the last case: the fault outlives it).
      {"answer lost, not done",
       [](test::BitgetImitation& b, const QString&) {
         // Here the request is dropped before the book sees it, in contrast to failAfterHandling
         // above, so the old order has to remain as it was.
         b.failNext(QStringLiteral("/api/v2/spot/trade/cancel-replace-order"), HttpAnswer::dropped(), 100);
       },
       false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value row = restLimit(QStringLiteral("kw-replace-%1").arg(++n));
    const QString id = OrderRows::text(row.value(QStringLiteral("orderId")));
    // The count takes in filled and cancelled orders too, so it grows over the cases. The first
    // goes from 1 to 1, the second from 2 to 3 as the replacement is added, and the third stays at
    // 4.
    const int before = book().count(test::kBitgetMoveKey, BitgetOrderKind::Spot);
    c.fault(imitation, id);
    const OrderResult result = moveTpSl(false, true, row, 66000);
    EXPECT_EQ(result.success, c.moved) << messageOf(result).toStdString();
    EXPECT_EQ(book().count(test::kBitgetMoveKey, BitgetOrderKind::Spot), before + (c.moved ? 1 : 0));
    // At most one and not exactly one, because the filled order of the first case leaves none
    // open.
    EXPECT_LE(openOnExchange(BitgetOrderKind::Spot), 1);
    // An empty book for the next case.
    for (const test::BitgetOrder& order : book().orders(test::kBitgetMoveKey, BitgetOrderKind::Spot)) {
      imitation.fill(test::kBitgetMoveKey, BitgetOrderKind::Spot, order.orderId);
    }
    refreshAfterMergeWindow(false);
  }
}

// The exchange cancelled the order and refused its replacement: the move
// says the order and its legs are gone, and the list shows it.
TEST_F(TradeLineBitgetSpotTpSlTest, AReplacementRefusedAfterTheCancelSaysWhatWasRemoved) {
  const Value row = restLimit();
  imitation.refuseNextReplacements();
  const OrderResult result = moveTpSl(false, true, row, 66000);
  EXPECT_FALSE(result.success);
  // Two texts are nested: bitget_error surrounds the exchange's own words, and
  // order_cancelled_not_replaced_reason surrounds that, so the trader learns both the loss and its
  // cause.
  EXPECT_EQ(messageOf(result), tr(QStringLiteral("order_cancelled_not_replaced_reason"),
                                  {{QStringLiteral("reason"), tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), QStringLiteral("Insufficient balance")}})}}));
  EXPECT_EQ(openOnExchange(BitgetOrderKind::Spot), 0);
  // The cancelled order stays in the book's records; a count of 1 with none open proves that no
  // second order was made.
  EXPECT_EQ(book().count(test::kBitgetMoveKey, BitgetOrderKind::Spot), 1);
  refresh(false);
  EXPECT_TRUE(openOrders(false).empty());
  // A refusal that left the order standing is passed on as it came.
  const Value standing = restLimit(QStringLiteral("kw-standing"));
  const QString id = OrderRows::text(standing.value(QStringLiteral("orderId")));
  // A part fill of 0.004 out of 0.01 leaves the order open with 0.006, yet the imitation refuses
  // to replace it in that state.
  imitation.fill(test::kBitgetMoveKey, BitgetOrderKind::Spot, id, QStringLiteral("0.004"));
  const OrderResult refused = moveTpSl(false, true, standing, 66000);
  EXPECT_FALSE(refused.success);
  // Nothing was removed this time, so the text about a cancelled order must be missing and the
  // plain bitget_error is expected.
  EXPECT_EQ(messageOf(refused), tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), QStringLiteral("The order does not exist")}}));
  EXPECT_EQ(openOnExchange(BitgetOrderKind::Spot), 1);
}

TEST_F(TradeLineBitgetSpotTpSlTest, AnotherKindIsCancelledAndPlacedAgainOnlyOnceTheCancelSucceeded) {
  // Placed again as it was, with the new leg and a drag client id.
  const Value row = restPlanWithoutPlatform();
  const QString id = OrderRows::text(row.value(QStringLiteral("orderId")));
  const OrderResult moved = moveTpSl(false, true, row, 65000);
  ASSERT_TRUE(moved.success) << messageOf(moved).toStdString();
  // Looked up by the old id, which shows that the old order was really cancelled and not merely
  // joined by a second one.
  EXPECT_EQ(exchangeOrder(BitgetOrderKind::SpotPlan, id)->state, QStringLiteral("cancelled"));
  const QJsonObject placed = lastBody(kPlacePlan);
  // The client id marks the order as placed by a drag, and its ending names the leg that was
  // moved.
  EXPECT_TRUE(placed.value("clientOid").toString().startsWith(QStringLiteral("jv_spot_tpsl_drag_")));
  EXPECT_TRUE(placed.value("clientOid").toString().endsWith(QStringLiteral("_tp")));
  EXPECT_EQ(placed.value("triggerPrice").toString(), QStringLiteral("59000"));
  EXPECT_EQ(placed.value("size").toString(), QStringLiteral("0.01"));
  EXPECT_EQ(placed.value("presetTakeProfitPrice").toString(), QStringLiteral("65000"));
  EXPECT_EQ(openOnExchange(BitgetOrderKind::SpotPlan), 1);
}

TEST_F(TradeLineBitgetSpotTpSlTest, ARefusedNewOrderAfterTheCancelSaysWhatWasRemoved) {
  const Value row = restPlanWithoutPlatform();
  // The fault sits on the placement path alone, so the cancel before it goes through and the
  // position of failure is after the old order is gone.
  imitation.failNext(kPlacePlan, test::BitgetImitation::error(400, QStringLiteral("43012"), QStringLiteral("Insufficient balance")));
  const OrderResult result = moveTpSl(false, true, row, 65000);
  EXPECT_FALSE(result.success);
  // The expected start is built with an empty reason, so only the words before the reason are
  // compared. That works as long as the reason closes the translated text.
  EXPECT_TRUE(messageOf(result).startsWith(tr(QStringLiteral("order_cancelled_not_replaced_reason"),
                                              {{QStringLiteral("reason"), QString()}})))
      << messageOf(result).toStdString();
  EXPECT_TRUE(messageOf(result).contains(QStringLiteral("Insufficient balance"))) << messageOf(result).toStdString();
  EXPECT_EQ(openOnExchange(BitgetOrderKind::SpotPlan), 0);
  EXPECT_EQ(book().count(test::kBitgetMoveKey, BitgetOrderKind::SpotPlan), 1);
  // The list shows what the exchange holds.
  refresh(false);
  EXPECT_TRUE(openOrders(false).empty());
}

TEST_F(TradeLineBitgetSpotTpSlTest, ARefusedCancelPlacesNothing) {
  const Value row = restPlanWithoutPlatform();
  const QString id = OrderRows::text(row.value(QStringLiteral("orderId")));
  // Changed in the book behind the service's back: the row still shows an open order, while the
  // exchange will no longer cancel it.
  exchangeOrder(BitgetOrderKind::SpotPlan, id)->state = QStringLiteral("executed");
  const OrderResult result = moveTpSl(false, true, row, 65000);
  EXPECT_FALSE(result.success);
  EXPECT_FALSE(messageOf(result).isEmpty());
  // A placement after a failed cancel could leave the trader with two orders, so not even an
  // attempt may be made.
  EXPECT_EQ(callsTo(kPlacePlan), 0);
  EXPECT_EQ(book().count(test::kBitgetMoveKey, BitgetOrderKind::SpotPlan), 1);
}

}  // namespace
}  // namespace kw
