/*
 * Checks the overlay that keeps a just amended price, trigger, take profit or stop loss on show
 * while incoming rows still carry the old value. A test remembers a change under an account key
 * and an order row, usually moves the clock, then sends a stale row through
 * applyRecentAmendedOpenOrderPriceIfNeeded or through the list writers and looks at what comes
 * out. A remembered change holds up to and including 120 000 ms and is gone one millisecond later.
 * The loops build a fresh OrderService per case, since a change remembered in one case would
 * otherwise cover the rows of the next.
 */
#include "services/order/cues/order_cues_fixture.h"

namespace kw {
namespace {

using test::row;

class OrderServiceOverlaysTest : public test::OrderCuesFixture {
 protected:
  // The row keeps the order id "o1" whatever the price, so a remembered amend and a later stale
  // row meet on the same order. The price is a Value because some cases pass it as text.
  Value limitOrder(const char* platform, Value price) {
    return row({{"platform", platform}, {"symbol", "BTCUSDT"}, {"orderId", "o1"}, {"side", "BUY"}, {"type", "LIMIT"},
                {"price", price}, {"time", now()}});
  }
  static double number(const Value& row, const char* key) { return row.value(QString::fromLatin1(key)).toDouble(); }
};

TEST_F(OrderServiceOverlaysTest, AnAmendedPriceCoversStaleRowsForTwoMinutes) {
  const QString key = keyOf("HTX");
  // The difference must be greater than 1e-8 to count as stale: 101.000000001 is 1e-9 away and
  // passes as it came, 101.00000002 is 2e-8 away and is replaced by 101.
  const struct {
    const char* name;
    qint64 afterMs;
    Value incoming;
    bool overlaid;  // else the row as it came
  } cases[] = {
      {"stale 5 s later", 5'000, 100, true},
      {"already shown", 5'000, 101, false},
      {"within the absolute 1e-8", 5'000, 101.000000001, false},
      // A relative tolerance would hide this difference.
      {"beyond 1e-8", 5'000, 101.00000002, true},
      {"numeric text", 5'000, "100", true},
      {"at 120 s still", 120'000, 100, true},
      {"after 120 s the exchange's", 120'001, 100, false},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    CapturedDiagnostics lines;
    const Value stale = limitOrder("HTX", c.incoming);
    // The row only says which order was amended; the new price is the separate argument 101, so
    // the same stale row can be shown again below.
    fresh.rememberRecentAmendedOpenOrderPrice(key, stale, 101);
    advance(c.afterMs);
    const Value shown = fresh.applyRecentAmendedOpenOrderPriceIfNeeded(key, stale, fresh.futuresOpenOrders);
    if (c.overlaid) {
      // The row came with "price" alone, yet the overlay writes the limit price under five keys,
      // so a reader that prefers another spelling does not fall back to an old value.
      for (const char* limitKey : {"price", "orderPrice", "orderPx", "ordPx", "px"}) {
        EXPECT_EQ(number(shown, limitKey), 101) << c.name << " " << limitKey;
      }
    } else {
      EXPECT_EQ(shown, stale) << c.name;
    }
    EXPECT_EQ(stale.value("price"), c.incoming) << c.name << ": the row handed in stays as it was";
    // The searched text stops before the incoming price, so one count fits each case. The client
    // id is blank because the row has none.
    EXPECT_EQ(lines.count("[TradeLine][modify][protect-stale-price] accountKey=" + key + " orderId=o1 clOrdId= "
                          "incomingPrice="),
              c.overlaid ? 1 : 0)
        << c.name;
  }
}

TEST_F(OrderServiceOverlaysTest, AnExpiredAmendIsForgottenAndOtherListsOrAccountsGetNoOverlay) {
  const QString key = keyOf("HTX");
  const Value stale = limitOrder("HTX", 100);
  service.rememberRecentAmendedOpenOrderPrice(key, stale, 101);
  // The amend is still fresh here, so what keeps 100 in the next three lines is the list or the
  // account key, not the time.
  EXPECT_EQ(number(service.applyRecentAmendedOpenOrderPriceIfNeeded(key, stale, service.futuresHistoryOrders), "price"), 100);
  EXPECT_EQ(number(service.applyRecentAmendedOpenOrderPriceIfNeeded("", stale, service.futuresOpenOrders), "price"), 100);
  EXPECT_EQ(number(service.applyRecentAmendedOpenOrderPriceIfNeeded("id:9", stale, service.futuresOpenOrders), "price"), 100);
  // One memory serves both open order lists: the amend is not tied to the futures list.
  EXPECT_EQ(number(service.applyRecentAmendedOpenOrderPriceIfNeeded(key, stale, service.spotOpenOrders), "price"), 101);
  // A resubmitted order has other ids, so another key.
  Value resubmitted = stale.shallowCopy();
  resubmitted.insert("orderId", "o2");
  EXPECT_EQ(number(service.applyRecentAmendedOpenOrderPriceIfNeeded(key, resubmitted, service.futuresOpenOrders), "price"), 100);

  advance(120'001);
  EXPECT_EQ(number(service.applyRecentAmendedOpenOrderPriceIfNeeded(key, stale, service.futuresOpenOrders), "price"), 100);
  // Nothing remembered any more, and the price is not positive: never stored.
  service.rememberRecentAmendedOpenOrderPrice(key, stale, 0);
  service.rememberRecentAmendedOpenOrderPrice("", stale, 105);
  EXPECT_EQ(number(service.applyRecentAmendedOpenOrderPriceIfNeeded(key, stale, service.futuresOpenOrders), "price"), 100);
  // The expired amend must not leave a cue behind either, or an update at 101 arriving late would
  // still be taken for the answer to it.
  EXPECT_FALSE(service.consumePendingLimitAmendCueIfMatched(OrderRows::openOrderKey(key, stale), 101));
}

// The same predicate that picks the displayed price also decides which field an amend overlays. On
// Binance a stop type with a positive trigger counts, unless a mode, a product type, reduce-only
// or close position is set; on Bitget a plan mark is needed, and the OKX row does not count.
TEST_F(OrderServiceOverlaysTest, ATriggerDisplayedOrderGetsItsTriggerAmendedAndOthersTheirLimitPrice) {
  const struct {
    const char* name;
    Value row;
    bool trigger;
  } cases[] = {
      {"Binance stop market", row({{"platform", "BINANCE"}, {"type", "STOP_MARKET"}, {"stopPrice", 90}}), true},
      {"Binance type from orderType", row({{"platform", "Binance"}, {"orderType", "take_profit_limit"}, {"triggerPrice", "95"}}), true},
      {"Binance with a mode", row({{"platform", "BINANCE"}, {"type", "STOP_MARKET"}, {"stopPrice", 90}, {"mode", "cross"}}), false},
      {"Binance with a product type",
       row({{"platform", "BINANCE"}, {"type", "STOP_MARKET"}, {"stopPrice", 90}, {"productType", "USDT-FUTURES"}}), false},
      {"reduce-only stop", row({{"platform", "BINANCE"}, {"type", "STOP_MARKET"}, {"stopPrice", 90}, {"reduceOnly", true}}), false},
      {"close position", row({{"platform", "BINANCE"}, {"type", "STOP_MARKET"}, {"stopPrice", 90}, {"closePosition", true}}), false},
      {"no trigger", row({{"platform", "BINANCE"}, {"type", "STOP_MARKET"}, {"stopPrice", 0}}), false},
      {"Binance limit", row({{"platform", "BINANCE"}, {"type", "LIMIT"}, {"stopPrice", 90}}), false},
      {"Bitget plan", row({{"platform", "BITGET"}, {"isPlan", true}, {"triggerPrice", 90}}), true},
      {"Bitget plan type", row({{"platform", "BITGET"}, {"planType", "normal_plan"}, {"triggerPrice", 90}}), true},
      {"Bitget label", row({{"platform", "BITGET"}, {"typeLabel", "计划委托"}, {"triggerPrice", 90}}), true},
      {"Bitget plain", row({{"platform", "BITGET"}, {"typeLabel", "限价"}, {"triggerPrice", 90}}), false},
      {"OKX", row({{"platform", "OKX"}, {"type", "STOP_MARKET"}, {"triggerPrice", 90}}), false},
  };
  const QString key = keyOf("BINANCE");
  for (const auto& c : cases) {
    EXPECT_EQ(OrderService::usesTriggerAsPrimaryOpenOrderDisplayPrice(c.row), c.trigger) << c.name;
    // A row whose trigger is 0 has nothing to amend, so for it the predicate alone is checked.
    if (number(c.row, "stopPrice") + number(c.row, "triggerPrice") == 0) continue;
    Value order = c.row.shallowCopy();
    order.insert("symbol", "BTCUSDT");
    order.insert("orderId", "t1");
    // 80 differs from the triggers 90 and 95 and from the amended 88, so a field that reads 88 can
    // only have come from the overlay.
    order.insert("price", 80);
    OrderService fresh;
    fresh.rememberRecentAmendedOpenOrderPrice(key, order, 88);
    const Value shown = fresh.applyRecentAmendedOpenOrderPriceIfNeeded(key, order, fresh.futuresOpenOrders);
    // Both trigger keys must read 88 although the case rows bring just one of them. Comparing with
    // c.trigger also fails when a limit order gets its trigger overwritten.
    EXPECT_EQ(number(shown, "triggerPrice") == 88 && number(shown, "stopPrice") == 88, c.trigger) << c.name;
    EXPECT_EQ(number(shown, "price") == 88 && number(shown, "px") == 88, !c.trigger) << c.name;
  }
}

TEST_F(OrderServiceOverlaysTest, AJustSetTakeProfitOrStopLossCoversStaleRowsAndARemovalClearsThem) {
  const QString key = keyOf("HTX");
  // A remembered 0 means the leg was removed. The tolerance is wider than for limit prices:
  // 90.00001 against 90 is left alone, although it is 1e-5 away.
  const struct {
    const char* name;
    bool takeProfit;
    double remembered;
    qint64 afterMs;
    std::initializer_list<std::pair<QString, Value>> legs;
    double shownTp;
    double shownSl;
    int logs;
  } cases[] = {
      {"new stop loss over a stale one", false, 90, 10'000, {{"stopLossPrice", 80}}, 0, 90, 1},
      {"new take profit where none shows", true, 110, 10'000, {}, 110, 0, 1},
      {"a removal clears a stale leg", true, 0, 10'000, {{"takeProfitPrice", 120}, {"tp", 120}}, 0, 0, 1},
      {"a removal leaves a row without the leg alone", true, 0, 10'000, {}, 0, 0, 0},
      {"already near", false, 90, 10'000, {{"stopLossPrice", 90.00001}}, 0, 90.00001, 0},
      {"after 120 s the row as it came", false, 90, 120'001, {{"stopLossPrice", 80}}, 0, 80, 0},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    CapturedDiagnostics lines;
    Value order = limitOrder("HTX", 100);
    for (const auto& [k, v] : c.legs) order.insert(k, v);
    // The flag picks the leg, true for take profit and false for stop loss; each is overlaid
    // without touching the other.
    fresh.rememberPendingOrderTpSlCue(key, c.takeProfit, order, c.remembered);
    advance(c.afterMs);
    const Value shown = fresh.applyRecentAmendedOpenOrderPriceIfNeeded(key, order, fresh.spotOpenOrders);
    EXPECT_DOUBLE_EQ(OrderTradeLineRows::resolveInlineTakeProfitPrice(shown), c.shownTp) << c.name;
    EXPECT_DOUBLE_EQ(OrderTradeLineRows::resolveInlineStopLossPrice(shown), c.shownSl) << c.name;
    // The searched text ends before the leg's name, so it counts the lines of either leg.
    EXPECT_EQ(lines.count("[TradeLine][modify-tpsl][protect-stale-"), c.logs) << c.name;
  }
  // A negative price is never remembered.
  Value order = limitOrder("HTX", 100);
  order.insert("stopLossPrice", 80);
  // Unlike 0, which would clear the leg, -1 is ignored and the row keeps its 80.
  service.rememberPendingOrderTpSlCue(key, false, order, -1);
  EXPECT_DOUBLE_EQ(OrderTradeLineRows::resolveInlineStopLossPrice(
                       service.applyRecentAmendedOpenOrderPriceIfNeeded(key, order, service.spotOpenOrders)),
                   80);
}

TEST_F(OrderServiceOverlaysTest, ReplacementsAndUpsertsStoreTheJustAmendedPrice) {
  const QString key = keyOf("HTX");
  const Value stale = limitOrder("HTX", 100);
  service.rememberRecentAmendedOpenOrderPrice(key, stale, 101);
  advance(5'000);
  // The writers overlay before they store, so the list itself holds 101 and listeners are told
  // once, not first of 100 and then of 101.
  service.replaceByAccount(service.futuresOpenOrders, key, {stale});
  EXPECT_EQ(column(service.futuresOpenOrders, "price"), QStringList{"101"});
  EXPECT_EQ(column(service.futuresOpenOrders, "ordPx"), QStringList{"101"});
  EXPECT_EQ(notifications[&service.futuresOpenOrders], 1);
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, key, stale);
  EXPECT_EQ(column(service.futuresOpenOrders, "price"), QStringList{"101"});
  // History rows are records of what the exchange reported, so the writer stores 100 even though
  // the amend is still remembered.
  service.replaceByAccount(service.futuresHistoryOrders, key, {stale});
  EXPECT_EQ(column(service.futuresHistoryOrders, "price"), QStringList{"100"});
  // This makes 130 000 ms since the amend, past the limit, so the exchange's 100 is stored again.
  advance(125'000);
  service.replaceByAccount(service.futuresOpenOrders, key, {stale});
  EXPECT_EQ(column(service.futuresOpenOrders, "price"), QStringList{"100"});
}

}  // namespace
}  // namespace kw
