#include "binance_user_events_test.h"

#include "exchanges/binance/user_streams/binance_user_events_futures.h"
#include "support/scoped_locale.h"

#include "exchanges/binance/binance_value_readers.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::row;

using FuturesUserEventsTest = test::BinanceUserEventsTest;

using test::num;
using test::text;

// The documented order payloads map to the keys the lists read.
TEST(BinanceFuturesUserEventMapping, OrderPayloadsMapToNeutralRows) {
  struct Case {
    const char* variant;
    const char* symbol;
    const char* type;
    const char* status;
    double qty, executed, price, stop;
    qint64 time;
    const char* positionSide;
  };
  const Case cases[] = {
      {"new_trailing", "BTCUSDT", "TRAILING_STOP_MARKET", "NEW", 0.001, 0, 0, 7103.04, 1568879465650, "LONG"},
      {"partial_limit", "ETHUSDT", "LIMIT", "PARTIALLY_FILLED", 2, 0.5, 2000.5, 0, 1700000000099, "BOTH"},
      {"canceled_stop_close", "ETHUSDT", "STOP_MARKET", "CANCELED", 0, 0, 0, 1900, 1700000000299, "BOTH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    const Value o = test::fixture("binance", "user_order_trade_update", c.variant).value("o");
    const Value r = BinanceFuturesUserEvents::mapOrder(o);
    EXPECT_EQ(text(r, "symbol"), c.symbol);
    EXPECT_EQ(text(r, "type"), c.type);
    EXPECT_EQ(text(r, "status"), c.status);
    EXPECT_DOUBLE_EQ(num(r, "qty"), c.qty);
    EXPECT_DOUBLE_EQ(num(r, "baseQty"), c.qty);
    EXPECT_DOUBLE_EQ(num(r, "executedQty"), c.executed);
    EXPECT_DOUBLE_EQ(num(r, "filledQty"), c.executed);
    EXPECT_DOUBLE_EQ(num(r, "price"), c.price);
    EXPECT_DOUBLE_EQ(num(r, "stopPrice"), c.stop);
    EXPECT_EQ(r.value("time").toInt(), c.time);
    EXPECT_EQ(r.value("orderId"), o.value("i"));
    EXPECT_EQ(r.value("clientOrderId"), o.value("c"));
    EXPECT_EQ(text(r, "positionSide"), c.positionSide);
    EXPECT_TRUE(r.value("isPerpetual").toBool());
    EXPECT_EQ(r.value("leverage").toInt(), 0);
  }
}

// Take profit and stop loss come from protective orders only: the trigger,
// else the order price.
TEST(BinanceFuturesUserEventMapping, TakeProfitAndStopLossOnlyForProtectiveOrders) {
  struct Case {
    const char* name;
    const char* type;
    Value reduceOnly, closePosition;
    const char* stop;
    const char* price;
    double takeProfit, stopLoss;
  };
  const Case cases[] = {
      {"tp market, reduce-only, no prices", "TAKE_PROFIT_MARKET", true, false, "0", "0", 0, 0},
      {"tp market, reduce-only, trigger", "TAKE_PROFIT_MARKET", true, false, "2100", "0", 2100, 0},
      {"tp market, not protective", "TAKE_PROFIT_MARKET", false, false, "2100", "0", 0, 0},
      {"tp limit, close-position, price only", "take_profit", false, true, "0", "2200", 2200, 0},
      {"stop market, close-position", "STOP_MARKET", false, true, "1900", "0", 0, 1900},
      {"stop, reduce-only text", "STOP", "true", false, "1890", "1880", 0, 1890},
      {"limit, reduce-only", "LIMIT", true, false, "0", "2000", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value o = row({{"s", "ETHUSDT"}, {"o", c.type}, {"R", c.reduceOnly}, {"cp", c.closePosition},
                         {"sp", c.stop}, {"p", c.price}, {"X", "NEW"}});
    const Value r = BinanceFuturesUserEvents::mapOrder(o);
    EXPECT_DOUBLE_EQ(num(r, "takeProfitPrice"), c.takeProfit);
    EXPECT_DOUBLE_EQ(num(r, "stopLossPrice"), c.stopLoss);
  }
}

TEST(BinanceFuturesUserEventMapping, PositionKeysJoinHedgeSidesAndOneWaySides) {
  struct Case {
    const char* positionSide;
    const char* side;
    const char* key;
  };
  const Case cases[] = {{"LONG", "SELL", "BTCUSDT|BUY"}, {" short ", "BUY", "BTCUSDT|SELL"},
                        {"BOTH", "SELL", "BTCUSDT|SELL"}, {"", "buy", "BTCUSDT|BUY"},
                        {"NET", "SELL", "BTCUSDT|SELL"}};
  for (const Case& c : cases) {
    EXPECT_EQ(BinanceFuturesUserEvents::resolvePositionKey(c.positionSide, c.side, "btcusdt"), c.key)
        << c.positionSide << "/" << c.side;
  }
}

TEST(BinanceFuturesUserEventMapping, PositionDerivesLeverageMarginAndKeepsWhatTheEntryLacks) {
  test::ScopedLocale locale{kLocaleEnUs};
  // A new position without a wallet: its leverage and margin are not known
  // yet (none made up), so no return rate either.
  const Value fresh = BinanceFuturesUserEvents::mapPosition(
      row({{"s", "ETHUSDT"}, {"pa", "2"}, {"ep", "2000"}, {"iw", "0"}, {"up", "4"}, {"mt", "isolated"}, {"T", 50}}),
      std::nullopt);
  EXPECT_DOUBLE_EQ(num(fresh, "leverage"), 0);
  EXPECT_DOUBLE_EQ(num(fresh, "margin"), 0);
  EXPECT_DOUBLE_EQ(num(fresh, "notional"), 4000);
  EXPECT_DOUBLE_EQ(num(fresh, "pnlRatio"), 0);
  EXPECT_EQ(text(fresh, "marginType"), "ISOLATED");
  EXPECT_EQ(text(fresh, "marginTypeLabel"), "Isolated");
  EXPECT_EQ(text(fresh, "side"), "BUY");
  EXPECT_EQ(fresh.value("openTime").toInt(), 50);
  EXPECT_DOUBLE_EQ(num(fresh, "closePrice"), 0);

  const Value previous = row({{"leverage", 10}, {"margin", 400}, {"marginType", "CROSS"}, {"marginTypeLabel", "Cross"},
                              {"takeProfitPrice", 2500}, {"stopLossPrice", 1800}, {"closePrice", 2010},
                              {"currentPrice", 2010}, {"positionSide", "BOTH"}, {"openTime", 20}});
  const Value next = BinanceFuturesUserEvents::mapPosition(
      row({{"s", "ETHUSDT"}, {"pa", "-3"}, {"ep", "2000"}, {"mp", "0"}, {"ma", "30"}, {"T", 90}}), previous);
  EXPECT_DOUBLE_EQ(num(next, "leverage"), 10);
  EXPECT_DOUBLE_EQ(num(next, "margin"), 600);
  EXPECT_DOUBLE_EQ(num(next, "qty"), 3);
  EXPECT_EQ(text(next, "side"), "SELL");
  EXPECT_DOUBLE_EQ(num(next, "marginRatio"), 0.005);
  EXPECT_EQ(text(next, "marginType"), "CROSS");
  EXPECT_EQ(text(next, "marginTypeLabel"), "Cross");
  EXPECT_DOUBLE_EQ(num(next, "takeProfitPrice"), 2500);
  EXPECT_DOUBLE_EQ(num(next, "stopLossPrice"), 1800);
  EXPECT_DOUBLE_EQ(num(next, "closePrice"), 2010);
  EXPECT_DOUBLE_EQ(num(next, "currentPrice"), 2010);
  EXPECT_EQ(text(next, "positionSide"), "BOTH");
  EXPECT_EQ(next.value("openTime").toInt(), 20);
  EXPECT_EQ(next.value("time").toInt(), 90);
}

// A push the exchange stamped before what the lists know of its order is
// old news: it neither undoes a partial fill nor, however late, brings a
// filled order back.
TEST_F(FuturesUserEventsTest, APushOlderThanTheListsKnowChangesNothing) {
  Value late = event("user_order_trade_update", "partial_limit").deepCopy();
  Value& inner = late.member(QStringLiteral("o"));
  for (const char* key : {"x", "X"}) inner.insert(QString::fromLatin1(key), "NEW");
  inner.insert("z", "0");
  inner.insert("T", 1700000000050);
  late.insert("E", 1700000000051);
  late.insert("T", 1700000000050);

  push(event("user_order_trade_update", "partial_limit"), true);
  push(late, true);
  ASSERT_EQ(rowsOf(service.futuresOpenOrders).size(), 1u);
  EXPECT_EQ(text(rowsOf(service.futuresOpenOrders).front(), "status"), "PARTIALLY_FILLED");
  EXPECT_DOUBLE_EQ(num(rowsOf(service.futuresOpenOrders).front(), "executedQty"), 0.5);

  push(event("user_order_trade_update", "filled_limit"), true);
  ASSERT_TRUE(rowsOf(service.futuresOpenOrders).empty());
  time->advance(13'000);
  push(late, true);
  EXPECT_TRUE(rowsOf(service.futuresOpenOrders).empty()) << "a filled order stays filled";
}

// Orders move between the open list and history by their status; an end
// asks for the positions again.
TEST_F(FuturesUserEventsTest, OrderUpdatesMoveRowsByStatus) {
  push(event("user_order_trade_update", "partial_limit"), true);
  ASSERT_EQ(rowsOf(service.futuresOpenOrders).size(), 1u);
  const Value open = rowsOf(service.futuresOpenOrders).front();
  EXPECT_EQ(text(open, "platform"), "Binance");
  EXPECT_DOUBLE_EQ(num(open, "executedQty"), 0.5);
  EXPECT_TRUE(rowsOf(service.futuresHistoryOrders).empty());
  EXPECT_FALSE(service.isFuturesRefreshScheduled(kAccount));

  push(event("user_order_trade_update", "filled_limit"), true);
  EXPECT_TRUE(rowsOf(service.futuresOpenOrders).empty());
  ASSERT_EQ(rowsOf(service.futuresHistoryOrders).size(), 1u);
  EXPECT_EQ(text(rowsOf(service.futuresHistoryOrders).front(), "status"), "FILLED");
  EXPECT_TRUE(service.isFuturesRefreshScheduled(kAccount));
  EXPECT_EQ(positionFetches(), 1);
}

// A conditional order is its own open row under its algo id; a trigger
// ends it into history.
TEST_F(FuturesUserEventsTest, AlgoUpdatesKeepTheirOwnRows) {
  push(event("user_algo_update", "new_without_caid"), true);
  ASSERT_EQ(rowsOf(service.futuresOpenOrders).size(), 1u);
  const Value r = rowsOf(service.futuresOpenOrders).front();
  EXPECT_EQ(r.value("orderId"), Value("2148720"));
  EXPECT_EQ(r.value("algoId"), Value("2148720"));
  EXPECT_EQ(r.value("clientAlgoId"), Value("kwf-entry"));
  EXPECT_EQ(r.value("clientOrderId"), Value("kwf-entry"));
  EXPECT_TRUE(r.value("isAlgo").toBool());
  // The event's own time wins over the inner one.
  EXPECT_EQ(r.value("time").toInt(), 1750515700000);
  EXPECT_DOUBLE_EQ(num(r, "stopPrice"), 700);

  push(event("user_algo_update", "triggered"), true);
  push(event("user_algo_update", "canceled_take_profit"), true);
  EXPECT_EQ(rowsOf(service.futuresOpenOrders).size(), 1u);
  QStringList ended;
  for (const Value& h : rowsOf(service.futuresHistoryOrders)) ended << text(h, "orderId") + ":" + text(h, "status");
  ended.sort();
  EXPECT_EQ(ended, (QStringList{"2148719:CANCELED", "2148721:TRIGGERED"}));
}

// Only the end of a protective order clears position TP/SL prices that no
// open order gives any more.
TEST_F(FuturesUserEventsTest, OnlyAProtectiveOrderEndClearsPositionTpSl) {
  struct Case {
    const char* variant;
    double takeProfitLeft;
  };
  const Case cases[] = {{"canceled_limit", 2500}, {"canceled_stop_close", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    service.replaceByAccount(service.futuresPositions, kAccount,
                             {row({{"platform", "Binance"}, {"symbol", "ETHUSDT"}, {"side", "BUY"},
                                   {"positionSide", "BOTH"}, {"qty", 1.0}, {"takeProfitPrice", 2500.0}})});
    service.optimisticallyUpdateFuturesPositionTpSl(kAccount, rowsOf(service.futuresPositions).front(), std::nullopt,
                                                    2500.0);
    push(event("user_order_trade_update", c.variant), true);
    ASSERT_EQ(rowsOf(service.futuresPositions).size(), 1u);
    EXPECT_DOUBLE_EQ(num(rowsOf(service.futuresPositions).front(), "takeProfitPrice"), c.takeProfitLeft);
  }
}

TEST_F(FuturesUserEventsTest, HedgeEntriesSetTheirSideAndAFlatBothEntryAddsNothing) {
  push(event("user_account_update", "hedge_and_flat"), true);
  const ValueList rows = rowsOf(service.futuresPositions);
  ASSERT_EQ(rows.size(), 2u);
  QStringList seen;
  for (const Value& r : rows) seen << text(r, "positionSide") + ":" + text(r, "side") + ":" + QString::number(num(r, "qty"));
  seen.sort();
  EXPECT_EQ(seen, (QStringList{"LONG:BUY:20", "SHORT:SELL:10"}));
  for (const Value& r : rows) {
    EXPECT_EQ(text(r, "marginType"), "ISOLATED");
    EXPECT_EQ(text(r, "platform"), "Binance");
  }
  // Rows first seen on the stream lack a close price: a snapshot follows.
  EXPECT_TRUE(service.isFuturesRefreshScheduled(kAccount));
  EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                          [](const auto& e) { return e.kind == OrderServiceRuntimeEventKind::positionUpdate; }));
}

// One-way rows key by their side: a flat push and a sign flip reach the row
// of the other side too.
TEST_F(FuturesUserEventsTest, OneWayFlatAndFlipReplaceTheOtherSide) {
  struct Case {
    const char* name;
    const char* existingSide;
    const char* variant;
    QStringList left;  // side:qty
  };
  const Case cases[] = {
      {"flat removes a short", "SELL", "one_way_flat", {}},
      {"flat removes a long", "BUY", "one_way_flat", {}},
      {"long flips short", "BUY", "one_way_short", {"SELL:1"}},
      {"short flips long", "SELL", "one_way_long", {"BUY:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.replaceByAccount(service.futuresPositions, kAccount,
                             {row({{"platform", "Binance"}, {"symbol", "ETHUSDT"}, {"side", c.existingSide},
                                   {"positionSide", "BOTH"}, {"qty", 1.5}, {"closePrice", 2000.0}}),
                              row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"side", "SELL"},
                                   {"positionSide", "BOTH"}, {"qty", 0.1}, {"closePrice", 30000.0}})});
    push(event("user_account_update", c.variant), true);
    QStringList eth;
    int others = 0;
    for (const Value& r : rowsOf(service.futuresPositions)) {
      if (text(r, "symbol") == "ETHUSDT") {
        eth << text(r, "side") + ":" + QString::number(num(r, "qty"));
      } else {
        ++others;
      }
    }
    EXPECT_EQ(eth, c.left);
    EXPECT_EQ(others, 1) << "a position the push does not name keeps its row";
  }
}

// A zero push keeps a row this terminal just inserted for an opening order,
// for 20 s.
TEST_F(FuturesUserEventsTest, AZeroPushKeepsAFreshOptimisticRow) {
  struct Case {
    qint64 ageMs;
    size_t left;
  };
  for (const Case& c : {Case{5'000, 1}, Case{25'000, 0}}) {
    SCOPED_TRACE(c.ageMs);
    service.replaceByAccount(service.futuresPositions, kAccount,
                             {row({{"platform", "Binance"}, {"symbol", "ETHUSDT"}, {"side", "BUY"},
                                   {"positionSide", "BOTH"}, {"qty", 1.0}, {"__optimisticPosition", true},
                                   {"__optimisticPositionAt", clock().nowMs() - c.ageMs}})});
    diagnostics.clear();
    push(event("user_account_update", "one_way_flat"), true);
    EXPECT_EQ(rowsOf(service.futuresPositions).size(), c.left);
    EXPECT_EQ(diagnostics.count("[Binance][WS][position][keep-optimistic-on-zero] accountKey=id:1 symbol=ETHUSDT"),
              static_cast<int>(c.left));
  }
}

// What the wrong stream carries, a wrapped event and broken frames: the
// right rows or none, the stream going on.
TEST_F(FuturesUserEventsTest, DispatchIgnoresOrReportsWhatItCannotUse) {
  const Value order = event("user_order_trade_update", "partial_limit");
  struct Case {
    const char* name;
    QString frame;
    bool futures;
    size_t openRows;
    int failedLines;
    int skipLines;
  };
  const Case cases[] = {
      {"futures event on the spot stream", json::writeText(order), false, 0, 0, 1},
      {"spot event on the futures stream", json::writeText(event("user_execution_report", "new_limit")), true, 0, 0, 1},
      {"wrapped", json::writeText(row({{"subscriptionId", 0}, {"event", order}})), true, 1, 0, 0},
      {"no type", QStringLiteral("{\"o\":{}}"), true, 0, 0, 0},
      {"not json", QStringLiteral("{\"e\":\"ORDER_TRADE"), true, 0, 0, 1},
      {"unknown type", QStringLiteral("{\"e\":\"SOMETHING_NEW\"}"), true, 0, 0, 1},
      {"documented, read elsewhere", QStringLiteral("{\"e\":\"listenKeyExpired\"}"), true, 0, 0, 0},
      {"o not a map", QStringLiteral("{\"e\":\"ORDER_TRADE_UPDATE\",\"o\":[1]}"), true, 0, 1, 0},
      {"a not a map", QStringLiteral("{\"e\":\"ACCOUNT_UPDATE\",\"a\":5}"), true, 0, 1, 0},
      {"P not a list", QStringLiteral("{\"e\":\"ACCOUNT_UPDATE\",\"a\":{\"P\":{}}}"), true, 0, 1, 0},
      {"algo o not a map", QStringLiteral("{\"e\":\"ALGO_UPDATE\",\"o\":\"x\"}"), true, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.replaceByAccount(service.futuresOpenOrders, kAccount, {});
    service.replaceByAccount(service.futuresPositions, kAccount,
                             {row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"side", "BUY"}, {"qty", 1.0}})});
    diagnostics.clear();
    pushText(c.frame, c.futures);
    EXPECT_EQ(rowsOf(service.futuresOpenOrders).size(), c.openRows);
    EXPECT_EQ(rowsOf(service.futuresPositions).size(), 1u);
    EXPECT_TRUE(rowsOf(service.spotOpenOrders).empty());
    EXPECT_EQ(diagnostics.count("[Binance][WS][user-event][failed]"), c.failedLines);
    EXPECT_EQ(diagnostics.count("[Binance][WS][user-event][skip]"), c.skipLines);
  }
}

}  // namespace
}  // namespace kw
