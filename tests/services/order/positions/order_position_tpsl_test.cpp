#include "services/order/order_lists_fixture.h"

#include "services/order/positions/order_position_tpsl.h"

namespace kw {
namespace {

using test::row;

Value longPosition(const char* platform = "Binance", const char* symbol = "BTCUSDT") {
  return row({{"platform", platform}, {"symbol", symbol}, {"positionSide", "LONG"}, {"side", "BUY"}, {"qty", 1},
              {"openAvgPrice", 100}, {"accountKey", "A"}});
}
Value shortPosition() {
  return row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"positionSide", "SHORT"}, {"side", "SELL"}, {"qty", 1},
              {"openAvgPrice", 100}, {"accountKey", "A"}});
}
// A reduce-only order closing the long (side SELL) or the short (BUY).
Value protective(const char* side, const char* id, double tp, double sl, const char* symbol = "BTCUSDT") {
  Value order = row({{"platform", "Binance"}, {"symbol", symbol}, {"side", side}, {"positionSide", "BOTH"},
                     {"reduceOnly", true}, {"algoId", id}, {"accountKey", "A"}});
  if (tp > 0) order.insert(QStringLiteral("takeProfitPrice"), tp);
  if (sl > 0) order.insert(QStringLiteral("stopLossPrice"), sl);
  return order;
}
Value bitgetPlan(const char* side, const char* positionSide, double tp, double sl, const char* planType = "normal_plan") {
  Value order = row({{"platform", "Bitget"}, {"symbol", "BTCUSDT"}, {"side", side}, {"positionSide", positionSide},
                     {"isPlan", true}, {"planType", planType}, {"orderId", "plan-1"}});
  if (tp > 0) order.insert(QStringLiteral("takeProfitPrice"), tp);
  if (sl > 0) order.insert(QStringLiteral("stopLossPrice"), sl);
  return order;
}

double num(const Value& row, const char* key) { return row.value(QString::fromLatin1(key)).toDouble(); }
QString str(const Value& row, const char* key) { return row.value(QString::fromLatin1(key)).toString(); }

TEST(OrderPositionTpSl, PositionsCarryTheFarthestPricesOfTheirProtectiveOrders) {
  struct Case {
    const char* name;
    ValueList positions;
    ValueList orders;
    double tp;  // of the first position; 0 for none
    double sl;
    const char* tpId;
  };
  Value bitgetLong = longPosition("Bitget");
  const Case cases[] = {
      {"long: highest TP, lowest SL",
       {longPosition()},
       {protective("SELL", "t1", 110, 0), protective("SELL", "t2", 120, 0), protective("SELL", "s1", 0, 90),
        protective("SELL", "s2", 0, 80)},
       120, 80, "t2"},
      {"short: lowest TP, highest SL",
       {shortPosition()},
       {protective("BUY", "t1", 90, 0), protective("BUY", "t2", 80, 0), protective("BUY", "s1", 0, 110),
        protective("BUY", "s2", 0, 120)},
       80, 120, "t2"},
      {"a BUY order protects the short, not the long", {longPosition()}, {protective("BUY", "t1", 90, 0)}, 0, 0, ""},
      {"an order that protects nothing",
       {longPosition()},
       {row({{"symbol", "BTCUSDT"}, {"side", "SELL"}, {"takeProfitPrice", 130}})},
       0, 0, ""},
      {"equal prices keep the first order's ids",
       {longPosition()},
       {protective("SELL", "first", 120, 0), protective("SELL", "second", 120, 0)},
       120, 0, "first"},
      {"symbol case differs", {longPosition()}, {protective("SELL", "t1", 125, 0, "btcusdt")}, 125, 0, "t1"},
      {"symbol with blanks", {longPosition()}, {protective("SELL", "t1", 125, 0, " BTCUSDT")}, 0, 0, ""},
      {"Bitget plan: SL above a long's entry is its TP", {bitgetLong}, {bitgetPlan("SELL", "LONG", 0, 105)}, 105, 0, "plan-1"},
      {"Bitget plan: TP below a long's entry is its SL", {bitgetLong}, {bitgetPlan("SELL", "LONG", 95, 0)}, 0, 95, ""},
      {"Bitget plan: a trigger at the entry stays", {bitgetLong}, {bitgetPlan("SELL", "LONG", 0, 100)}, 0, 100, ""},
      {"Bitget plan of another type is not moved", {bitgetLong}, {bitgetPlan("SELL", "LONG", 0, 105, "pos_loss")}, 0, 105, ""},
      {"Bitget plan without sides: the one position side", {bitgetLong}, {bitgetPlan("", "", 0, 90)}, 0, 90, ""},
      {"Bitget plan without sides: long and short reach none",
       {bitgetLong, row({{"platform", "Bitget"}, {"symbol", "BTCUSDT"}, {"positionSide", "SHORT"}, {"side", "SELL"}})},
       {bitgetPlan("", "", 0, 90)},
       0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueList positions;
    for (const Value& p : c.positions) positions.push_back(p.deepCopy());
    OrderPositionTpSl::applyFuturesTpSlFromOpenOrders(positions, c.orders);
    EXPECT_DOUBLE_EQ(num(positions.front(), "takeProfitPrice"), c.tp);
    EXPECT_DOUBLE_EQ(num(positions.front(), "stopLossPrice"), c.sl);
    EXPECT_EQ(str(positions.front(), "tpAlgoId"), QString::fromLatin1(c.tpId));
  }
}

class PositionTpSlSyncTest : public test::OrderListsFixture {
 protected:
  const QString a = QStringLiteral("A");
  void positions(ValueList rows) { service.replaceByAccount(service.futuresPositions, a, rows); }
  void openOrders(ValueList rows) { service.replaceByAccount(service.futuresOpenOrders, a, rows); }
  Value first() { return service.futuresPositions.items().front(); }
};

TEST_F(PositionTpSlSyncTest, ASyncRederivesFromTheOpenOrdersAndNotifiesOnce) {
  Value shown = longPosition();
  shown.insert(QStringLiteral("takeProfitPrice"), 150);
  shown.insert(QStringLiteral("tpAlgoId"), QStringLiteral("old"));
  positions({shown});
  openOrders({protective("SELL", "s1", 0, 90)});
  const int before = notifications[&service.futuresPositions];
  service.syncPositionsTpSl(a);
  EXPECT_EQ(notifications[&service.futuresPositions], before + 1);
  EXPECT_DOUBLE_EQ(num(first(), "takeProfitPrice"), 0);
  EXPECT_FALSE(first().contains(QStringLiteral("tpAlgoId")));
  EXPECT_DOUBLE_EQ(num(first(), "stopLossPrice"), 90);
  EXPECT_EQ(str(first(), "slAlgoId"), QStringLiteral("s1"));
  // The published row stays as it was.
  EXPECT_DOUBLE_EQ(num(shown, "takeProfitPrice"), 150);
  service.syncPositionsTpSl(QString());
  EXPECT_EQ(notifications[&service.futuresPositions], before + 1);
}

// Snapshots that lack a take-profit the rows showed, on the manual clock.
TEST_F(PositionTpSlSyncTest, AMissingTakeProfitIsKeptAsEachExchangeAllows) {
  struct Step {
    qint64 advanceMs;
    bool orderCarriesIt;  // an open order of the symbol still shows 120
    double shown;
  };
  struct Case {
    const char* platform;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"HTX", {{0, true, 0}}},
      {"ByBit", {{0, true, 0}}},
      {"OKX", {{0, false, 120}, {3'600'000, false, 120}, {86'400'000, false, 120}}},
      // The record lives 12 s; after it, only while an order carries it.
      {"Binance", {{0, false, 120}, {5'000, false, 120}, {7'000, false, 120}, {1, false, 0}}},
      {"Binance", {{0, false, 120}, {15'000, true, 120}, {5'000, false, 120}, {8'000, false, 0}}},
      // Bitget arms only beside a protective order with a price.
      {"Bitget", {{0, false, 0}}},
      {"Bitget", {{0, true, 120}, {5'000, false, 120}, {8'000, false, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    const QString platform = QString::fromLatin1(c.platform);
    Value shown = longPosition(c.platform);
    shown.insert(QStringLiteral("takeProfitPrice"), 120);
    shown.insert(QStringLiteral("tpAlgoId"), QStringLiteral("tp-1"));
    positions({shown});
    int index = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(index++);
      time->advance(step.advanceMs);
      // Bitget needs a protective order; the others see a plain one, which
      // the projection leaves alone.
      const Value carrier = row({{"platform", c.platform}, {"symbol", "BTCUSDT"}, {"side", "SELL"},
                                 {"reduceOnly", platform == QLatin1String("Bitget")}, {"tpOrdPx", 120},
                                 {"triggerPrice", 120}, {"orderId", "o-1"}});
      openOrders(step.orderCarriesIt ? ValueList{carrier} : ValueList{});
      service.syncPositionsTpSl(a, true);
      EXPECT_DOUBLE_EQ(num(first(), "takeProfitPrice"), step.shown);
      EXPECT_EQ(str(first(), "tpAlgoId"), step.shown > 0 ? QStringLiteral("tp-1") : QString());
    }
    service.futuresPositions.clear();
    service.futuresOpenOrders.clear();
    time->advance(60'000);  // every record of the case runs out
  }
}

TEST_F(PositionTpSlSyncTest, ALiveBitgetRecordOutweighsAStaleNewPriceUnlessTheSyncKeepsShownValues) {
  Value shown = longPosition("Bitget");
  shown.insert(QStringLiteral("takeProfitPrice"), 120);
  positions({shown});
  const Value seeder = row({{"platform", "Bitget"}, {"symbol", "BTCUSDT"}, {"side", "SELL"}, {"isTpSl", true},
                            {"tpOrdPx", 120}, {"orderId", "o-1"}});
  openOrders({seeder});
  service.syncPositionsTpSl(a, true);  // arms the record at 120
  ASSERT_DOUBLE_EQ(num(first(), "takeProfitPrice"), 120);

  Value stale = protective("SELL", "t9", 130, 0);
  stale.insert(QStringLiteral("platform"), QStringLiteral("Bitget"));
  openOrders({seeder, stale});
  service.syncPositionsTpSl(a);
  EXPECT_DOUBLE_EQ(num(first(), "takeProfitPrice"), 120);
  EXPECT_DOUBLE_EQ(num(first(), "tpOrdPx"), 120);
  EXPECT_DOUBLE_EQ(num(first(), "tp"), 120);
  EXPECT_TRUE(diagnostics.joined().contains(QStringLiteral("[TradeLine][modify-tpsl][protect-stale-position-tp]")));

  service.syncPositionsTpSl(a, true);  // a shown price removes the record first
  EXPECT_DOUBLE_EQ(num(first(), "takeProfitPrice"), 130);
  service.syncPositionsTpSl(a);
  EXPECT_DOUBLE_EQ(num(first(), "takeProfitPrice"), 130);
}

// One account key holding the same long on three exchanges: each keeps only
// what its own row showed, under its own record.
TEST_F(PositionTpSlSyncTest, SameSymbolPositionsOfTwoExchangesKeepTheirOwnTakeProfit) {
  Value binance = longPosition("Binance");
  binance.insert(QStringLiteral("takeProfitPrice"), 120);
  Value bybit = longPosition("ByBit");
  bybit.insert(QStringLiteral("takeProfitPrice"), 130);
  positions({binance, bybit, longPosition("OKX")});
  service.syncPositionsTpSl(a, true);
  QHash<QString, double> shown;
  for (const Value& row : service.futuresPositions.items()) shown.insert(str(row, "platform"), num(row, "takeProfitPrice"));
  EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("Binance")), 120) << "kept and armed from its own row";
  EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("ByBit")), 0) << "Bybit keeps nothing";
  EXPECT_DOUBLE_EQ(shown.value(QStringLiteral("OKX")), 0) << "the OKX row never showed one";
  // The Binance record protects no Bybit row.
  service.syncPositionsTpSl(a);
  for (const Value& row : service.futuresPositions.items()) {
    if (str(row, "platform") == QLatin1String("ByBit")) {
      EXPECT_DOUBLE_EQ(num(row, "takeProfitPrice"), 0);
    }
  }
}

TEST_F(PositionTpSlSyncTest, IdsComeBackOnlyForASideThatShowsAPrice) {
  Value shown = longPosition("OKX");
  shown.insert(QStringLiteral("takeProfitPrice"), 120);
  shown.insert(QStringLiteral("tpClientAlgoId"), QStringLiteral("tp-c"));
  shown.insert(QStringLiteral("slAlgoId"), QStringLiteral("sl-1"));  // an id without a price
  positions({shown});
  service.syncPositionsTpSl(a, true);
  EXPECT_EQ(str(first(), "tpClientAlgoId"), QStringLiteral("tp-c"));
  EXPECT_FALSE(first().contains(QStringLiteral("slAlgoId")));
}

TEST_F(PositionTpSlSyncTest, ARefreshProjectsTheFetchedOrdersAndKeepsWhatAFailedFetchHides) {
  test::ListsFakeExchange& binance = exchange("Binance");
  Value fetched = longPosition();
  fetched.remove(QStringLiteral("accountKey"));
  binance.answer(QStringLiteral("positions"), {fetched});
  binance.answer(QStringLiteral("openOrders"), {protective("SELL", "t1", 125, 0), protective("SELL", "s1", 0, 85)});
  const OrderAccount who = account(QStringLiteral("Binance"), a);
  std::shared_ptr<bool> done = refresh(who, true, {.includeHistory = false});
  settle();
  ASSERT_TRUE(*done);
  EXPECT_DOUBLE_EQ(num(first(), "takeProfitPrice"), 125);
  EXPECT_DOUBLE_EQ(num(first(), "stopLossPrice"), 85);
  EXPECT_EQ(str(first(), "slAlgoId"), QStringLiteral("s1"));

  // Positions hidden by an HTTP error: the open orders are re-projected onto
  // the rows kept, and the take-profit they no longer show is kept for now.
  binance.status(QStringLiteral("positions"), 500);
  binance.answer(QStringLiteral("openOrders"), {protective("SELL", "s2", 0, 88)});
  done = refresh(who, true, {.includeHistory = false});
  settle();
  ASSERT_TRUE(*done);
  ASSERT_EQ(service.futuresPositions.size(), 1u);
  EXPECT_DOUBLE_EQ(num(first(), "takeProfitPrice"), 125);
  EXPECT_DOUBLE_EQ(num(first(), "stopLossPrice"), 88);
  EXPECT_EQ(str(first(), "slAlgoId"), QStringLiteral("s2"));
}

TEST_F(PositionTpSlSyncTest, AFastPositionsRefreshFetchesPositionsOnlyAndProjectsTheStoredOrders) {
  test::ListsFakeExchange& binance = exchange("Binance");
  openOrders({protective("SELL", "t1", 125, 0)});
  Value fetched = longPosition();
  fetched.insert(QStringLiteral("qty"), 2);
  binance.answer(QStringLiteral("positions"), {fetched});
  bool done = false;
  auto run = [](OrderService& s, OrderAccount who, bool& flag) -> QCoro::Task<void> {
    co_await s.refreshFuturesPositionsOnlyFast(std::move(who), false);
    flag = true;
  };
  spawn(run(service, account(QStringLiteral("Binance"), a), done));
  settle();
  ASSERT_TRUE(done);
  EXPECT_EQ(binance.calls[QStringLiteral("positions")], 1);
  EXPECT_EQ(binance.calls[QStringLiteral("openOrders")], 0);
  EXPECT_EQ(binance.calls[QStringLiteral("historyOrders")], 0);
  EXPECT_DOUBLE_EQ(num(first(), "qty"), 2);
  EXPECT_DOUBLE_EQ(num(first(), "takeProfitPrice"), 125);
}

// After an order push only the positions of the pushed orders' symbols are
// derived again, as the whole sync would; a push that changes no position's
// values writes nothing.
TEST_F(PositionTpSlSyncTest, APushSyncsOnlyThePositionsOfItsSymbols) {
  Value other = longPosition("Binance", "ETHUSDT");
  other.insert(QStringLiteral("takeProfitPrice"), 150);  // kept: no ETH order was pushed
  positions({longPosition(), other});
  const Value guard = protective("SELL", "s1", 0, 90);
  openOrders({guard, protective("SELL", "e1", 0, 80, "ETHUSDT")});
  const int before = notifications[&service.futuresPositions];
  service.wsSyncPositionsTpSlForOrders(a, {guard});
  EXPECT_EQ(notifications[&service.futuresPositions], before + 1);
  const auto bySymbol = [&](const char* symbol) {
    for (const Value& p : service.futuresPositions.items())
      if (str(p, "symbol") == QLatin1String(symbol)) return p;
    return Value();
  };
  EXPECT_DOUBLE_EQ(num(bySymbol("BTCUSDT"), "stopLossPrice"), 90);
  EXPECT_EQ(str(bySymbol("BTCUSDT"), "slAlgoId"), QStringLiteral("s1"));
  EXPECT_DOUBLE_EQ(num(bySymbol("ETHUSDT"), "takeProfitPrice"), 150);
  EXPECT_DOUBLE_EQ(num(bySymbol("ETHUSDT"), "stopLossPrice"), 0);

  // The same push again, and a push of an order that guards nothing.
  service.wsSyncPositionsTpSlForOrders(a, {guard});
  service.wsSyncPositionsTpSlForOrders(a, {row({{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"accountKey", "A"}})});
  EXPECT_EQ(notifications[&service.futuresPositions], before + 1);

  // An order without a symbol leaves the whole account to the full sync.
  service.wsSyncPositionsTpSlForOrders(a, {row({{"side", "BUY"}})});
  EXPECT_DOUBLE_EQ(num(bySymbol("ETHUSDT"), "stopLossPrice"), 80);
}

}  // namespace
}  // namespace kw
