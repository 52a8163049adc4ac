/*
 * Pins the helpers that read and write what trade lines need from order rows. Inline take profit
 * and stop loss prices are read from the row and its attached orders, and written back so that a
 * limit leg stays a limit and a trigger leg a trigger. Other tables sort Binance rows into
 * protective and trigger orders, build the tokens that recognise a trigger order after its ids
 * change, and turn HTX quantities into contracts. The price writers edit the row they are given,
 * so the table test passes them copies.
 */
#include "services/platform/rows/order_trade_line_rows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kw {
namespace {

using Rows = OrderTradeLineRows;

Value row(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

TEST(OrderTradeLineRowsTest, InlinePricesComeFromTheRowThenItsAttachedOrders) {
  // Values that are not positive are passed over: takeProfitPrice 0 and tpOrdPx "-1" lead on to
  // tpTriggerPx "110.5". If the row has no price of its own, the entries of attachAlgoOrds are
  // read. A list or a boolean in place of a price gives 0, which means no price.
  const struct {
    const char* name;
    Value row;
    double tp;
    double sl;
  } cases[] = {
      {"own keys in order", row({{"takeProfitPrice", 0}, {"tpOrdPx", "-1"}, {"tpTriggerPx", "110.5"}, {"sl", 90}}), 110.5, 90},
      {"attached OKX orders", row({{"attachAlgoOrds", Value(ValueList{row({{"tpTriggerPx", "120"}, {"slTriggerPx", 80}})})}}), 120, 80},
      {"nothing readable", row({{"tp", Value(ValueList{})}, {"sl", true}}), 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Rows::resolveInlineTakeProfitPrice(c.row), c.tp) << c.name;
    EXPECT_DOUBLE_EQ(Rows::resolveInlineStopLossPrice(c.row), c.sl) << c.name;
  }
}

TEST(OrderTradeLineRowsTest, WritingAPriceKeepsTheOrderKindOfTheRow) {
  // On OKX an order price of -1 means execution at market, so an empty row becomes a trigger at
  // 110 with "-1". A tpOrdPx of "105" marks a limit leg: the new price goes there and no trigger
  // is added. If a trigger exists too, both move to 110. The kind "condition" overrules the order
  // price, which then stays "105" while the trigger is set. A price of 0 clears both.
  const struct {
    const char* name;
    Value row;
    double price;
    Value ordPx;
    Value triggerPx;
  } cases[] = {
      {"a trigger take profit", row({}), 110, "-1", 110.0},
      {"an OKX limit take profit", row({{"tpOrdPx", "105"}}), 110, 110.0, Value()},
      {"a limit one with its trigger", row({{"tpOrdKind", "limit"}, {"tpTriggerPx", "104"}}), 110, 110.0, 110.0},
      {"a cleared one", row({{"tpOrdPx", "105"}, {"tpTriggerPx", "104"}}), 0, 0, 0},
      {"a condition kind is no limit", row({{"tpOrdKind", "condition"}, {"tpOrdPx", "105"}}), 110, "105", 110.0},
  };
  for (const auto& c : cases) {
    // The writer works in place; the copy keeps its new keys out of the row in the table.
    Value r = c.row.shallowCopy();
    Rows::applyTakeProfitPriceToOpenOrderRow(r, c.price);
    EXPECT_EQ(r.value("takeProfitPrice"), Value(c.price)) << c.name;
    EXPECT_EQ(r.value("tpOrdPx"), c.ordPx) << c.name;
    EXPECT_EQ(r.value("tpTriggerPx"), c.triggerPx) << c.name;
  }
  // A take profit that is no number leaves the leg as it is.
  Value nan = row({{"tpTriggerPx", 104}});
  Rows::applyTakeProfitPriceToOpenOrderRow(nan, std::nan(""));
  EXPECT_EQ(nan.value("tpTriggerPx"), Value(104));
  // The plain key is not added either, whereas a price of 0 does write it.
  EXPECT_FALSE(nan.contains("takeProfitPrice"));
  Value sl = row({});
  // Stop losses follow the same default: an empty row becomes a trigger executed at market.
  Rows::applyStopLossPriceToOpenOrderRow(sl, 90);
  EXPECT_EQ(sl.value("slTriggerPx"), Value(90.0));
  EXPECT_EQ(sl.value("slOrdPx"), Value("-1"));
}

TEST(OrderTradeLineRowsTest, BinanceProtectiveAndTriggerRows) {
  // Protective needs a real boolean in closePosition or reduceOnly; the text "true" does not
  // count. The type, the ending of the client id or the one inline price present then tells take
  // profit from stop loss.
  const struct {
    const char* name;
    Value row;
    bool tp;
    bool sl;
    // Judged apart from the protective flags: the row with its flag in text is still a trigger by
    // its type, and G1_SL is a stop loss without being one. The order list mark rules a row out
    // even with the type STOP_LOSS_LIMIT.
    bool trigger;
  } cases[] = {
      {"a close-position take profit", row({{"closePosition", true}, {"type", "TAKE_PROFIT_MARKET"}}), true, false, true},
      {"a reduce-only stop", row({{"reduceOnly", true}, {"type", "STOP_MARKET"}}), false, true, true},
      {"by its client id", row({{"reduceOnly", true}, {"clientAlgoId", "G1_SL"}}), false, true, false},
      {"by its only inline price", row({{"reduceOnly", true}, {"takeProfitPrice", "120"}}), true, false, false},
      {"a flag in text is no flag", row({{"reduceOnly", "true"}, {"type", "STOP_MARKET"}}), false, false, true},
      {"a plan row with a trigger", row({{"isPlan", true}, {"stopPrice", "95"}}), false, false, true},
      {"an order list is no trigger row", row({{"binanceSpotOrderList", true}, {"type", "STOP_LOSS_LIMIT"}}), false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rows::isBinanceTpProtectiveOrder(c.row), c.tp) << c.name;
    EXPECT_EQ(Rows::isBinanceSlProtectiveOrder(c.row), c.sl) << c.name;
    EXPECT_EQ(Rows::isBinanceSpotTriggerTradeLineRow(c.row), c.trigger) << c.name;
  }
}

TEST(OrderTradeLineRowsTest, TriggerTokensAndServerIdentities) {
  const Value trigger = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"type", "stop_loss_limit"}, {"side", "SELL"},
                             {"groupKey", "group:g1"}, {"orderId", 5}, {"qty", "0.5"}, {"price", 90}});
  const QSet<QString> tokens = Rows::resolveBinanceSpotTriggerIdentityTokens(trigger);
  // The group key counts with and without its prefix, and the numeric order id becomes text. The
  // slot token joins symbol, side, upper-cased type, qty and order price, the last two with twelve
  // decimals so that "0.5" and 0.5 read alike.
  EXPECT_EQ(tokens, (QSet<QString>{"group:g1", "g1", "5", "binance-spot-trigger-slot:BTCUSDT:SELL:STOP_LOSS_LIMIT:0.500000000000:90.000000000000"}));
  // Only the trigger moved: the same slot; no order price reads "0".
  Value moved = trigger.shallowCopy();
  // Neither the stop price nor the order id is part of the slot, so a trigger that was moved and
  // placed anew under id 6 keeps its token.
  moved.insert("stopPrice", 102);
  moved.insert("orderId", 6);
  EXPECT_EQ(Rows::resolveBinanceSpotTriggerLogicalSlotToken(moved), Rows::resolveBinanceSpotTriggerLogicalSlotToken(trigger));
  moved.remove("price");
  EXPECT_TRUE(Rows::resolveBinanceSpotTriggerLogicalSlotToken(moved).endsWith(":0.500000000000:0"));
  // Two rows differ only if both have a server id and these disagree. orderId and ordId are
  // compared with each other after trimming, and a row without any id is not called different.
  EXPECT_TRUE(Rows::hasDifferentBinanceSpotTriggerServerIdentity(row({{"orderId", "1"}}), row({{"orderId", "2"}})));
  EXPECT_FALSE(Rows::hasDifferentBinanceSpotTriggerServerIdentity(row({{"orderId", "1"}}), row({{"ordId", " 1"}})));
  EXPECT_FALSE(Rows::hasDifferentBinanceSpotTriggerServerIdentity(row({{"orderId", "1"}}), row({})));
}

TEST(OrderTradeLineRowsTest, TheContractsAnHtxRowHolds) {
  // Without a unit mark qty already is a count of contracts, and the sign of a position is
  // dropped, so -5 gives 5. Base units are divided by the contract size: 0.5 / 0.01 = 50, and a
  // lone baseQty of 0.003 / 0.001 = 3. If the size is unknown the result is 0, not a guess.
  const struct {
    const char* name;
    Value row;
    double contracts;
  } cases[] = {
      {"an order row counts contracts", row({{"qty", 4.0}, {"baseQty", 0.004}, {"htxContractSize", 0.001}}), 4},
      {"a position in contracts", row({{"qty", -5.0}, {"qtyUnit", "contract"}, {"htxQuantityInContract", true}}), 5},
      {"a position in base units", row({{"qty", 0.5}, {"qtyUnit", "base"}, {"contractSize", 0.01}}), 50},
      {"base units of an unknown contract size", row({{"qty", 0.5}, {"htxQuantityInContract", false}}), 0},
      {"only a base amount", row({{"baseQty", 0.003}, {"htxContractSize", 0.001}}), 3},
      {"nothing", row({{"qty", "n/a"}}), 0},
  };
  // Quotients of decimal fractions need not be exact in binary floating point, hence the
  // tolerance.
  for (const auto& c : cases) EXPECT_NEAR(Rows::htxContractCountOf(c.row), c.contracts, 1e-9) << c.name;
}

}  // namespace
}  // namespace kw
