/*
 * Feeds account snapshots into the order service under a clock the tests move by hand, and counts
 * the open and close cues that reach the recording audio service. A typical case seeds a list,
 * stores a pending mark or a close mark, advances the clock, then replaces the account's rows and
 * reads the counters. The table tests build a new OrderService for each case, so lists and marks
 * cannot leak between cases. The audio recorder and the clock are shared by all cases of a test,
 * so counters are reset by hand and ages are measured from the moment a mark is stored.
 */
#include "order_cues_fixture.h"

namespace kw {
namespace {

using test::row;

class OrderServiceCuesTest : public test::OrderCuesFixture {
 protected:
  // A null takeProfit leaves the takeProfitPrice key out of the row altogether, instead of storing
  // a null under it.
  static Value position(const char* platform, Value qty, Value takeProfit = Value()) {
    Value out = row({{"platform", platform}, {"symbol", "BTCUSDT"}, {"positionSide", "LONG"}, {"qty", qty}});
    if (!takeProfit.isNull()) out.insert("takeProfitPrice", takeProfit);
    return out;
  }
  // Stamps the row with the test clock's current time, so a row built after advance() carries a
  // later time than one built before it.
  Value order(const char* platform, const char* id, Value price) {
    return row({{"platform", platform}, {"symbol", "BTCUSDT"}, {"orderId", id}, {"side", "BUY"}, {"type", "LIMIT"},
                {"price", price}, {"time", now()}});
  }
};

TEST_F(OrderServiceCuesTest, APositionTakeProfitConfirmedByASnapshotPlaysOnceWithinThirtySeconds) {
  // The window includes its limit: a snapshot 30'000 ms after the mark plays, one at 30'001 ms
  // does not. Prices match with a small tolerance and as text too, so 105.00001 and "105" confirm
  // 105 while 104 does not.
  const struct {
    const char* platform;
    qint64 afterMs;
    Value shown;
    int opens;
  } cases[] = {
      {"BYBIT", 10'000, 105.00001, 1},
      {"BYBIT", 30'000, 105, 1},
      {"BYBIT", 30'001, 105, 0},
      {"BYBIT", 40'000, 105, 0},
      {"BYBIT", 10'000, 104, 0},
      {"BITGET", 10'000, "105", 1},
      {"HTX", 10'000, 105, 1},
      // Their own pushes sound it.
      {"BINANCE", 10'000, 105, 0},
      {"OKX", 10'000, 105, 0},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    audio->opens = 0;
    const QString key = keyOf(c.platform);
    // The position starts with take profit 100, so the later snapshot shows a real change to 105.
    fresh.replaceByAccount(fresh.futuresPositions, key, {position(c.platform, 1, 100)});
    fresh.rememberPendingPositionTpSlCue(key, true, position(c.platform, 1), 105);
    advance(c.afterMs);
    fresh.replaceByAccount(fresh.futuresPositions, key, {position(c.platform, 1, c.shown)});
    // The same snapshot again must stay silent: the first match uses up the mark, which keeps the
    // count at 1 instead of 2.
    fresh.replaceByAccount(fresh.futuresPositions, key, {position(c.platform, 1, c.shown)});
    EXPECT_EQ(audio->opens, c.opens) << c.platform << " after " << c.afterMs;
    // The size stays 1 in all three snapshots, so a take profit change must not be taken for a
    // shrinking position.
    EXPECT_EQ(audio->closes, 0);
  }
}

TEST_F(OrderServiceCuesTest, AnOpenOrderTakeProfitOrStopLossConfirmedPlaysWhereTheExchangeIsSilent) {
  // The silence depends on exchange and market together: OKX plays for a spot order but not for a
  // futures one. A remembered price of 0 stands for a removed leg.
  const struct {
    const char* platform;
    bool spot;
    bool takeProfit;
    double remembered;
    std::initializer_list<std::pair<QString, Value>> shown;
    int opens;
  } cases[] = {
      {"HTX", false, false, 90, {{"stopLossPrice", 90}}, 1},
      {"HTX", true, true, 110, {{"tpTriggerPx", "110"}}, 1},
      // A removal is confirmed by a row without the leg.
      {"HTX", false, true, 0, {}, 1},
      {"OKX", true, false, 90, {{"stopLossPrice", 90}}, 1},
      {"BYBIT", false, false, 90, {{"stopLossPrice", 90}}, 1},
      {"OKX", false, false, 90, {{"stopLossPrice", 90}}, 0},
      {"BINANCE", true, false, 90, {{"stopLossPrice", 90}}, 0},
      {"BITGET", false, false, 90, {{"stopLossPrice", 90}}, 0},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    audio->opens = 0;
    const QString key = keyOf(c.platform);
    ObservableList<Value>& list = c.spot ? fresh.spotOpenOrders : fresh.futuresOpenOrders;
    Value shown = order(c.platform, "o1", 100);
    for (const auto& [k, v] : c.shown) shown.insert(k, v);
    fresh.rememberPendingOrderTpSlCue(key, c.takeProfit, shown, c.remembered);
    advance(10'000);
    // The unrelated order "o2" comes first and has no leg, so the cue has to be matched to "o1" by
    // its own row. The next snapshot drops "o2" and repeats "o1", and neither may add a cue.
    fresh.replaceByAccount(list, key, {order(c.platform, "o2", 50), shown});
    fresh.replaceByAccount(list, key, {shown});
    EXPECT_EQ(audio->opens, c.opens) << c.platform << (c.spot ? " spot" : " futures") << " " << c.remembered;
  }
}

TEST_F(OrderServiceCuesTest, AnAmendIsConfirmedByTheExchangesRowNotByTheLocalOptimisticOne) {
  const QString key = keyOf("HTX");
  const Value exchangeRow = order("HTX", "o1", 101);
  // The copy keeps the optimistic flag out of exchangeRow, which has to stand for the exchange's
  // own data further down.
  Value local = exchangeRow.shallowCopy();
  local.insert("__localOptimisticAmend", true);
  service.rememberRecentAmendedOpenOrderPrice(key, exchangeRow, 101);
  advance(3'000);
  // This row has the same order id and the same price 101 as the exchange's row, so the flag alone
  // keeps it silent. It must also leave the mark in place, or the real row below would have
  // nothing to confirm.
  service.replaceByAccount(service.futuresOpenOrders, key, {local});
  EXPECT_EQ(audio->opens, 0);
  service.replaceByAccount(service.futuresOpenOrders, key, {exchangeRow});
  // The mark was used up by the line before, so a repeated row adds nothing.
  service.replaceByAccount(service.futuresOpenOrders, key, {exchangeRow});
  EXPECT_EQ(audio->opens, 1);
  // The display overlay outlives the cue.
  EXPECT_EQ(column(service.futuresOpenOrders, "price"), QStringList{"101"});

  // A mark older than 30 s is dropped unplayed.
  const Value other = order("HTX", "o9", 50);
  service.rememberRecentAmendedOpenOrderPrice(key, other, 55);
  advance(30'001);
  // The price asked for equals the remembered 55, so only the age of 30'001 ms can make this
  // false.
  EXPECT_FALSE(service.consumePendingLimitAmendCueIfMatched(OrderRows::openOrderKey(key, other), 55));
  service.rememberRecentAmendedOpenOrderPrice(key, other, 55);
  advance(1'000);
  // The new mark is just one second old here, so the false result below comes from the clearing
  // and not from the time limit.
  service.clearRecentAmendedOpenOrderPriceCue(key, other);
  EXPECT_FALSE(service.consumePendingLimitAmendCueIfMatched(OrderRows::openOrderKey(key, other), 55));
  EXPECT_EQ(audio->opens, 1);
}

TEST_F(OrderServiceCuesTest, APositionThatShrinksOrClosesPlaysOneCloseCue) {
  // The cue belongs to the snapshot, not to the position: two positions that vanish together give
  // one cue.
  const struct {
    const char* name;
    const char* platform;
    ValueList before;
    ValueList after;
    int closes;
  } cases[] = {
      {"2 to 1.5", "HTX", {position("HTX", 2)}, {position("HTX", 1.5)}, 1},
      {"gone", "BYBIT", {position("BYBIT", 2)}, {}, 1},
      {"two close, one cue", "BITGET",
       {position("BITGET", 2), row({{"platform", "BITGET"}, {"symbol", "ETHUSDT"}, {"positionSide", "LONG"}, {"qty", 3}})},
       {},
       1},
      {"grew", "HTX", {position("HTX", 1)}, {position("HTX", 2)}, 0},
      {"first snapshot", "HTX", {}, {position("HTX", 2)}, 0},
      {"Binance pushes its own", "BINANCE", {position("BINANCE", 2)}, {}, 0},
      {"OKX pushes its own", "OKX", {position("OKX", 2)}, {}, 0},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    audio->closes = 0;
    const QString key = keyOf(c.platform);
    // Another account's positions never count.
    fresh.replaceByAccount(fresh.futuresPositions, "id:9", {position("HTX", 7)});
    // With no earlier rows the call is left out, so the "after" rows are the first snapshot this
    // account ever gets, and there is no size to compare them with.
    if (!c.before.empty()) fresh.replaceByAccount(fresh.futuresPositions, key, c.before);
    // Seeding must be silent as well, otherwise the count below would mix its cues with those of
    // the change under test.
    EXPECT_EQ(audio->closes, 0) << c.name;
    fresh.replaceByAccount(fresh.futuresPositions, key, c.after);
    EXPECT_EQ(audio->closes, c.closes) << c.name;
  }
}

// A close this terminal asked for (a strategy's step, the user's action)
// was sounded when it was accepted: the shrinking list adds no second cue.
TEST_F(OrderServiceCuesTest, APositionClosedFromHerePlaysNoSecondCloseCue) {
  const QString key = keyOf("HTX");
  service.replaceByAccount(service.futuresPositions, key,
                           {position("HTX", 2), row({{"platform", "HTX"}, {"symbol", "ETHUSDT"}, {"positionSide", "LONG"},
                                                     {"qty", 3}})});
  audio->closes = 0;
  // The mark names the account, the side and the symbol, so it covers the BTCUSDT position and
  // leaves ETHUSDT free to sound.
  service.markRecentFuturesPositionClose(key, "LONG", "BUY", "BTCUSDT");
  service.replaceByAccount(service.futuresPositions, key,
                           {row({{"platform", "HTX"}, {"symbol", "ETHUSDT"}, {"positionSide", "LONG"}, {"qty", 3}})});
  EXPECT_EQ(audio->closes, 0);
  // The clock has not moved since the mark was stored, so ETHUSDT sounds because the mark is not
  // for it, not because the mark has expired.
  service.replaceByAccount(service.futuresPositions, key, {});
  EXPECT_EQ(audio->closes, 1) << "a position that closed on its own still sounds";
}

TEST_F(OrderServiceCuesTest, TheSilenceRuleReadsTheItemsPlatformBeforeTheAccounts) {
  const QString bybit = keyOf("BYBIT");
  const Value item = order("BYBIT", "o1", 100);
  EXPECT_FALSE(service.shouldSkipWsAudioCue(bybit, service.futuresOpenOrders, &item));
  service.rememberPendingOrderTpSlCue(bybit, false, item, 90);
  EXPECT_TRUE(service.hasRecentPendingOpenOrderCue(bybit, item));
  EXPECT_TRUE(service.shouldSkipWsAudioCue(bybit, service.futuresOpenOrders, &item));
  // The same list without an item is not skipped, because a pending mark can only be looked up for
  // a given order.
  EXPECT_FALSE(service.shouldSkipWsAudioCue(bybit, service.futuresOpenOrders));
  EXPECT_FALSE(service.shouldSkipWsAudioCue(bybit, service.futuresHistoryOrders, &item));
  // The item still names BYBIT, but an empty account key gives false; the mark was stored under
  // the Bybit account's key.
  EXPECT_FALSE(service.shouldSkipWsAudioCue("", service.futuresOpenOrders, &item));
  // An HTX row on the Binance account plays; an item without a platform
  // falls back to the account's.
  const Value htx = order("HTX", "o2", 100);
  EXPECT_FALSE(service.shouldSkipWsAudioCue(keyOf("BINANCE"), service.spotOpenOrders, &htx));
  const Value bare = row({{"symbol", "BTCUSDT"}});
  EXPECT_TRUE(service.shouldSkipWsAudioCue(keyOf("BINANCE"), service.spotOpenOrders, &bare));
  advance(30'001);
  // Once the mark is older than 30 s, the skip that rested on it ends too.
  EXPECT_FALSE(service.hasRecentPendingOpenOrderCue(bybit, item));
  EXPECT_FALSE(service.shouldSkipWsAudioCue(bybit, service.futuresOpenOrders, &item));
}

}  // namespace
}  // namespace kw
