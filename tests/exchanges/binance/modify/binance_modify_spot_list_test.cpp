// A Binance spot order list's take profit or stop loss: the list's members,
// working order and legs read from the rows, and the cancel and new
// placement that replace it, with every refusal before the cancel.
#include "exchanges/binance/modify/binance_modify_paths_of.h"
#include "services/order/modify/order_trade_line_tpsl_fixture.h"

#include "common/i18n/translation.h"

#include <limits>

namespace kw {
namespace {

using test::row;

// Builds a row that belongs to list 42 with list client id grp_list and quantity 1 unless the
// caller says otherwise.
Value member(const char* clientOrderId, const char* type, const char* side, double price,
             std::initializer_list<std::pair<QString, Value>> extra = {}) {
  Value out = row({{"accountKey", "id:1"}, {"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"orderListId", 42},
                   {"listClientOrderId", "grp_list"}, {"clientOrderId", clientOrderId}, {"type", type},
                   {"side", side}, {"price", price}, {"qty", 1}});
  // Extras go in last and replace the defaults, so an extra of Value() blanks a key such as
  // orderListId.
  for (const auto& [key, value] : extra) out.insert(key, value);
  return out;
}

// A buy at 100 with its take profit at 110 and stop loss at 90.
const Value kMain = member("grp_main", "LIMIT", "BUY", 100, {{"orderId", 1}, {"timeInForce", "GTC"}});
// A limit leg has its level in price, here 110, and carries no stopPrice.
const Value kTp = member("grp_tp", "LIMIT_MAKER", "SELL", 110, {{"orderId", 2}});
// A market stop has price 0 and its level in stopPrice, so a reader that looked only at price
// would find no stop loss.
const Value kSl = member("grp_sl", "STOP_LOSS", "SELL", 0, {{"orderId", 3}, {"stopPrice", 90}});

// Starts each test with all three members of list 42 listed. drag moves one leg and setBoth sets
// the two together; both go through the service, so a test judges them by the returned result, the
// order of entries in log and the requests in spot->submits.
class BinanceSpotListMoveTest : public test::TpSlMoveFixture {
 protected:
  BinanceSpotListMoveTest() { service.spotOpenOrders.assign({kMain, kTp, kSl}); }
  OrderResult drag(bool isTakeProfit, const Value& r, double price) { return move(binanceKey, false, false, isTakeProfit, r, price); }
  // The stop loss comes before the take profit, and 0 means that the list shall have no such leg.
  OrderResult setBoth(const Value& r, double stopLoss, double takeProfit) {
    return test::awaitSync(service.updateBinanceSpotOpenOrderTpSlByAccountKey(binanceKey, r, "BTCUSDT", stopLoss, takeProfit));
  }
  // Needs at least one placement and returns the oldest, so a test that moves repeatedly has to
  // clear submits in between.
  const OrderRequest& placed() const { return spot->submits.front(); }
  BinanceModifyPaths& paths() { return test::binancePathsOf(service); }
  // The new group id is made from the time of the move, so this matches the sent id only while the
  // clock has not moved since.
  QString groupId() const { return QStringLiteral("grp_") + QString::number(clock().nowMs()); }
};

// These readers are static and work on a row alone, so no service is needed. For the group id the
// list client id beats the order's own, blanks are trimmed and a role suffix is cut: " grp_list "
// gives grp and grp_123_tp gives grp_123. An id without a suffix stays whole, and a row without
// ids gets a fixed fallback.
TEST(BinanceSpotListReadersTest, BaseGroupIdRemainingQuantityAndSide) {
  const struct {
    Value row;
    const char* base;
  } bases[] = {
      {row({{"listClientOrderId", " grp_list "}, {"clientOrderId", "other_main"}}), "grp"},
      {row({{"clientOrderId", "grp_123_tp"}}), "grp_123"},
      {row({{"clientOrderId", "plain"}}), "plain"},
      {row({}), "jv_binance_spot_order_list"},
  };
  for (const auto& c : bases) {
    EXPECT_EQ(BinanceModifyPaths::resolveBinanceSpotOrderListBaseGroupId(c.row), QString::fromLatin1(c.base));
  }
  // What remains is qty less the filled part, which may stand under executedQty or filledQty and
  // may be text: "1.0" less "0.25" leaves 0.75.
  const struct {
    Value row;
    double remaining;
  } quantities[] = {
      {row({{"qty", 1.0}, {"executedQty", 0.4}}), 0.6},
      {row({{"qty", "1.0"}, {"filledQty", "0.25"}}), 0.75},
      {row({{"qty", 1.0}, {"executedQty", 0}}), 1.0},
      {row({{"qty", 1.0}, {"executedQty", 1.0}}), 0},  // wholly filled: nothing to place again
      {row({{"qty", 0}}), 0},
  };
  for (const auto& c : quantities) {
    // A tolerance is used because a binary subtraction need not land exactly on the decimal
    // literal.
    EXPECT_NEAR(BinanceModifyPaths::resolveBinanceSpotMainOrderRemainingQty(c.row), c.remaining, 1e-12) << c.row.debugString().toStdString();
  }
  // Blanks and letter case do not matter, SHORT counts as a sell, and a missing side falls back to
  // buy.
  EXPECT_EQ(BinanceModifyPaths::resolveBinanceSpotOrderSide(Value(" sell ")), OrderSide::sell);
  EXPECT_EQ(BinanceModifyPaths::resolveBinanceSpotOrderSide(Value("SHORT")), OrderSide::sell);
  EXPECT_EQ(BinanceModifyPaths::resolveBinanceSpotOrderSide(Value()), OrderSide::buy);
}

// The caller may hold whichever row the user touched, so a leg has to lead back to the same
// working order as the working order itself. The last case has no list id and a lower-case symbol
// and is tied to the group by its client id alone. Three rows are listed, so its count of 4
// includes the row passed in.
TEST_F(BinanceSpotListMoveTest, AnyMemberResolvesToTheWorkingOrderWithItsLegPrices) {
  const struct {
    const char* name;
    Value row;
    const char* main;
    double tp;
    double sl;
    int members;
  } cases[] = {
      {"the working order itself", kMain, "grp_main", 110, 90, 3},
      {"the take-profit leg", kTp, "grp_main", 110, 90, 3},
      {"a leg known only by its client id", row({{"symbol", "btcusdt"}, {"clientOrderId", "grp_sl"}}), "grp_main", 110,
       90, 4},
  };
  for (const auto& c : cases) {
    const Value main = paths().resolveBinanceSpotMainOrderForModify(binanceKey, c.row, "BTCUSDT");
    EXPECT_EQ(OrderRows::text(main.value("clientOrderId")), QString::fromLatin1(c.main)) << c.name;
    // kMain has no leg prices of its own; the resolver writes them onto the row it returns. The
    // 110 is the price of kTp, the 90 the stopPrice of kSl.
    EXPECT_EQ(main.value("takeProfitPrice").toDouble(), c.tp) << c.name;
    EXPECT_EQ(main.value("stopLossPrice").toDouble(), c.sl) << c.name;
    EXPECT_EQ(main.value("groupedOrderCount"), Value(c.members)) << c.name;
    EXPECT_EQ(main.value("binanceSpotOrderList"), Value(true)) << c.name;
  }

  // A sell's limit legs: below its price is the take profit, above the stop.
  const Value sellMain = member("s_main", "LIMIT", "SELL", 100, {{"listClientOrderId", "s_list"}, {"orderListId", 7}});
  // Neither leg has a stopPrice, so only the comparison with the working price of 100 tells them
  // apart: 95 is the take profit and 105 the stop loss.
  const ValueList sellList{sellMain, member("s_a", "LIMIT_MAKER", "BUY", 95, {{"listClientOrderId", "s_list"}}),
                           member("s_b", "LIMIT", "BUY", 105, {{"listClientOrderId", "s_list"}})};
  EXPECT_EQ(BinanceModifyPaths::resolveBinanceSpotOrderListTakeProfitPrice(sellList, sellMain), 95);
  EXPECT_EQ(BinanceModifyPaths::resolveBinanceSpotOrderListStopLossPrice(sellList, sellMain), 105);
  // A missing leg reads as 0, the same value that setBoth takes for no leg.
  EXPECT_EQ(BinanceModifyPaths::resolveBinanceSpotOrderListStopLossPrice({sellMain}, sellMain), 0) << "no such leg";
}

// A drag changes one leg and has to carry the other over, while setBoth replaces the pair. The
// number of legs left decides the list type: two make OTOCO, one makes OTO, and none leaves a
// plain limit order without a group id.
TEST_F(BinanceSpotListMoveTest, TheNewListCarriesTheLegsThatRemain) {
  const struct {
    const char* name;
    bool drag;
    bool isTakeProfit;
    double price;      // a drag's price, or the stop loss set
    double takeProfit;  // the take profit set
    const char* listType;  // "" for a plain limit order
    double tp;
    double sl;
  } cases[] = {
      {"drag the take profit: both legs", true, true, 115, 0, "OTOCO", 115, 90},
      {"drag the stop loss", true, false, 85, 0, "OTOCO", 110, 85},
      {"set only a take profit", false, false, 0, 120, "OTO", 120, 0},
      {"set only a stop loss", false, false, 80, 0, "OTO", 0, 80},
      {"clear both: a plain working order", false, false, 0, 0, "", 0, 0},
  };
  for (const auto& c : cases) {
    // The log is compared whole and placed() reads the first submission, so leftovers of the
    // previous case would break both. Listing the rows again brings the legs back to 110 and 90.
    log.clear();
    spot->submits.clear();
    service.spotOpenOrders.assign({kMain, kTp, kSl});
    // The take-profit row is passed even when the stop loss is dragged: the flag chooses the leg,
    // the row only identifies the list.
    const OrderResult result = c.drag ? drag(c.isTakeProfit, kTp, c.price) : setBoth(kTp, c.price, c.takeProfit);
    ASSERT_TRUE(result.success) << c.name << ": " << messageOf(result).toStdString();
    // Comparing the whole log fixes the order and the number of calls: one cancel, then one
    // placement. The cancel entry reads symbol, numeric list id, list client id, and the last part
    // is empty because 42 was enough.
    EXPECT_EQ(log, (QStringList{"list:cancel:BTCUSDT|42|", "spot:submit:" + groupId() + "_main"})) << c.name;
    const OrderRequest& sent = placed();
    EXPECT_EQ(sent.type, OrderTypeKind::limit) << c.name;
    EXPECT_EQ(sent.side, OrderSide::buy) << c.name;
    EXPECT_EQ(sent.price, std::optional<double>(100)) << c.name << ": the working order keeps its price";
    EXPECT_EQ(sent.quantity, 1) << c.name;
    EXPECT_EQ(sent.timeInForce, std::optional<QString>("GTC")) << c.name;
    EXPECT_EQ(OrderRows::text(sent.extra.value("binanceSpotOrderListType")), QString::fromLatin1(c.listType)) << c.name;
    EXPECT_EQ(sent.extra.value("tp_trigger_price").toDouble(), c.tp) << c.name;
    EXPECT_EQ(sent.extra.value("sl_trigger_price").toDouble(), c.sl) << c.name;
    // The empty list type ends at its first character, which selects the plain order, and
    // QString() compares equal to an empty text.
    EXPECT_EQ(OrderRows::text(sent.extra.value("binanceSpotOrderListGroupId")), *c.listType ? groupId() : QString())
        << c.name;
    for (const char* leg : {"tp_trigger_price", "sl_trigger_price"}) {
      const Value value = sent.extra.value(QString::fromLatin1(leg));
      EXPECT_TRUE(value.isNull() || value.toDouble() > 0) << c.name << ": an absent leg is not sent as 0";
    }
  }
  // Nothing clears spotRefreshes between the cases, so this covers all five moves.
  EXPECT_TRUE(spotRefreshes.isEmpty()) << "the list's rows are left to the placement's refresh";
}

// The order of sources is the numeric list id, then the list client id, then the digits ending the
// group key. The kTp row holds both 42 and grp_list, yet only 42 is sent. An id of -1 counts as
// missing, so that row falls through to c_list.
TEST_F(BinanceSpotListMoveTest, TheListIdComesFromTheRowsElseTheGroupKeyAndNeverBoth) {
  const struct {
    const char* name;
    ValueList listed;
    Value row;
    const char* cancel;  // "" when nothing may be cancelled
  } cases[] = {
      {"a member's numeric list id", {kMain, kTp}, kTp, "BTCUSDT|42|"},
      {"only a list client id", {},
       member("c_main", "LIMIT", "BUY", 100, {{"orderListId", -1}, {"listClientOrderId", "c_list"}}), "BTCUSDT||c_list"},
      {"the digits of the group key", {},
       member("g_main", "LIMIT", "BUY", 100,
              {{"orderListId", Value()}, {"listClientOrderId", Value()}, {"groupKey", "binance:spot:list:987"}}),
       "BTCUSDT|987|"},
      {"-1 is no list id", {},
       member("x_main", "LIMIT", "BUY", 100, {{"orderListId", -1}, {"listClientOrderId", Value()}}), ""},
      {"a list client id too long for Binance", {},
       member("y_main", "LIMIT", "BUY", 100,
              {{"orderListId", Value()}, {"listClientOrderId", "a_list_client_id_of_more_than_36_chars"}}),
       ""},
  };
  for (const auto& c : cases) {
    log.clear();
    // Where nothing is listed, the dragged row is the only place an id can come from.
    service.spotOpenOrders.assign(std::vector<Value>(c.listed.begin(), c.listed.end()));
    const OrderResult result = drag(true, c.row, 130);
    if (*c.cancel) {
      EXPECT_TRUE(result.success) << c.name << ": " << messageOf(result).toStdString();
      ASSERT_FALSE(log.isEmpty()) << c.name;
      EXPECT_EQ(log.front(), "list:cancel:" + QString::fromLatin1(c.cancel)) << c.name;
    } else {
      EXPECT_EQ(result.requestId, "binance-spot-order-list-id-missing") << c.name;
      EXPECT_EQ(messageOf(result), tr("not_found_modifiable_tp_sl_order")) << c.name;
      EXPECT_EQ(result.platform, "Binance") << c.name;
      // Without a usable id the old list cannot be cancelled, and placing a new one beside it
      // would leave two. The last case has a client id of 38 characters, two over the limit, and
      // is treated like a missing one.
      EXPECT_TRUE(log.isEmpty()) << c.name << ": nothing cancelled";
    }
  }
}

// Once the cancel has gone through, a refusal would leave the user without any order, so quantity
// and prices are checked first. An empty log proves that neither a cancel nor a placement was
// sent.
TEST_F(BinanceSpotListMoveTest, WhatCanBeRefusedIsRefusedBeforeTheCancel) {
  // NaN compares false with every number, so a test such as price <= 0 would let it through; the
  // last case covers that.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    Value main;
    double stopLoss;
    const char* code;
    const char* message;
  } cases[] = {
      {"the working order filled wholly", member("f_main", "LIMIT", "BUY", 100, {{"executedQty", 1}}), 90,
       "binance-spot-order-list-qty-invalid", "invalid_remaining_qty_cannot_modify_tpsl"},
      {"no quantity", member("q_main", "LIMIT", "BUY", 100, {{"qty", 0}}), 90, "binance-spot-order-list-qty-invalid",
       "invalid_remaining_qty_cannot_modify_tpsl"},
      {"no working price", member("p_main", "LIMIT", "BUY", 0), 90, "binance-spot-order-list-price-invalid",
       "limit_order_requires_valid_entrust_price"},
      {"a leg that is no number", kMain, nan, "binance-spot-order-list-price-invalid",
       "limit_order_requires_valid_entrust_price"},
  };
  for (const auto& c : cases) {
    log.clear();
    service.spotOpenOrders.assign({c.main});
    const OrderResult result = setBoth(c.main, c.stopLoss, 110);
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.requestId, QString::fromLatin1(c.code)) << c.name;
    EXPECT_EQ(messageOf(result), tr(QString::fromLatin1(c.message))) << c.name;
    EXPECT_TRUE(log.isEmpty()) << c.name << ": " << log.join(u',').toStdString();
  }

  // A partly filled working order is placed again for the rest.
  const Value partly = member("grp_main", "LIMIT", "BUY", 100, {{"orderId", 1}, {"executedQty", 0.4}});
  // With 0.4 of 1 filled, the new list has to ask for 0.6, or the filled part would be bought a
  // second time.
  service.spotOpenOrders.assign({partly, kTp, kSl});
  ASSERT_TRUE(drag(true, partly, 112).success);
  // The refused cases submitted nothing, so the first submission is the one from this drag.
  EXPECT_NEAR(placed().quantity, 0.6, 1e-12);
}

// The two halves fail on either side of the point of no return. After a failed cancel the old list
// still stands and the exchange's message is passed on as it is. After a refused placement the
// list is gone, so the message has to say so and give the reason, while the request id stays that
// of the placement.
TEST_F(BinanceSpotListMoveTest, AFailedCancelPlacesNothingAndARefusedPlacementSaysTheListIsGone) {
  listCancelAnswer = row({{"success", false}, {"message", "Unknown order list sent."}});
  const OrderResult cancel = drag(true, kTp, 115);
  EXPECT_EQ(cancel.requestId, "binance-spot-order-list-cancel-failed");
  EXPECT_EQ(messageOf(cancel), "Unknown order list sent.");
  // A placement after a failed cancel would put a second list beside the one still working.
  EXPECT_TRUE(spot->submits.empty());

  listCancelAnswer = row({{"success", true}});
  spot->submitResult = OrderResult::fail("Filter failure: PERCENT_PRICE_BY_SIDE", "Binance", "binance-spot-order-failed");
  // The failed cancel left the rows listed, so the same drag can run again and this time reach the
  // placement.
  const OrderResult refused = drag(true, kTp, 115);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.requestId, "binance-spot-order-failed");
  EXPECT_EQ(messageOf(refused),
            tr("order_cancelled_not_replaced_reason", {{"reason", "Filter failure: PERCENT_PRICE_BY_SIDE"}}));
  EXPECT_EQ(spot->submits.size(), 1u) << "nothing is resent";
  // No placement went through whose refresh could correct the rows, so the cancelled list would go
  // on showing without this one.
  EXPECT_EQ(spotRefreshes, QStringList{binanceKey}) << "the open orders refresh at once";
}

TEST_F(BinanceSpotListMoveTest, SettingBothLegsChecksTheAccountAndOneMoveAtATime) {
  // An unknown account is refused before a platform is known, which is why the platform stays
  // empty.
  const OrderResult missing =
      test::awaitSync(service.updateBinanceSpotOpenOrderTpSlByAccountKey("id:99", kTp, "BTCUSDT", 90, 110));
  EXPECT_EQ(missing.requestId, "account-not-found");
  EXPECT_EQ(missing.platform, "");
  EXPECT_EQ(messageOf(missing), tr("account_not_found"));

  // Taking the guard with the working order's keys plays a move already under way. The call then
  // comes in through the stop-loss leg and has to meet the same guard, or two moves could cancel
  // and replace one list at once.
  const auto held = service.moveGuard().tryBegin(OrderMoveGuard::keysOf(binanceKey, kMain));
  ASSERT_TRUE(held.has_value());
  const OrderResult busy = setBoth(kSl, 90, 110);
  EXPECT_EQ(busy.requestId, "modify-in-progress") << "a leg shares its list's keys";
  // Covers both refusals: neither the unknown account nor the busy list led to a cancel.
  EXPECT_TRUE(log.isEmpty());
}

}  // namespace
}  // namespace kw
