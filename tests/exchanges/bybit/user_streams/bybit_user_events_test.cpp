#include "common/values/app_constants.h"
#include "exchanges/bybit/bybit_service.h"
#include "foundation/json_writer.h"
#include "services/order/order_lists_fixture.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

// Recorded private-socket frames (tests/support/fixtures/bybit/ws_private.json,
// in the form of Bybit's v5 "Order", "Position" and "Execution" pages)
// handed to the Bybit service over the real order service. The fake
// exchange's position fetch is held, so a scheduled refresh shows as a
// call and never replaces the pushed rows.
namespace kw::test {
namespace {

class BybitUserEventsTest : public OrderListsFixture {
 protected:
  BybitUserEventsTest() {
    AppConstants::apiAccount().assign({row({{"id", 1}, {"platform", "ByBit"}, {"apiKey", kListsApiKey},
                                            {"apiSecret", kListsSecret}})});
    positionsGate = exchange(QStringLiteral("ByBit")).hold(QStringLiteral("positions"));
  }
  ~BybitUserEventsTest() override {
    positionsGate.complete();
    // The position fallback a push started waits out its pauses: it ends
    // here rather than stay suspended past the test.
    for (const qint64 waitMs : ByBitService::kPositionFallbackWaitsMs) time->advance(waitMs);
    settle();
    AppConstants::apiAccount().clear();
  }

  void push(const char* variant, bool futures = true) {
    const Value frame = fixture(QStringLiteral("bybit"), QStringLiteral("ws_private"), QString::fromLatin1(variant));
    bybit.handleUserWsEvent(service, kAccount, WebSocketFrame(json::writeText(frame)), futures);
    settle();
  }
  int positionFetches() { return exchange(QStringLiteral("ByBit")).calls[QStringLiteral("positions")]; }
  ValueList rowsOf(const ObservableList<Value>& list) const {
    ValueList out;
    for (const Value& r : list.items())
      if (r.value(QStringLiteral("accountKey")).toString() == kAccount) out.push_back(r);
    return out;
  }
  static double num(const Value& r, const char* key) { return r.value(QString::fromLatin1(key)).toDouble(); }
  static QString text(const Value& r, const char* key) { return r.value(QString::fromLatin1(key)).toString(); }
  void holdPositions(ValueList rows) { service.wsReplaceByAccount(service.futuresPositions, kAccount, rows); }

  static inline const QString kAccount = QStringLiteral("id:1");
  ByBitService bybit;
  Completion positionsGate;
};

TEST_F(BybitUserEventsTest, APartialFillStaysOpenAndAFillMovesToHistory) {
  const struct {
    const char* frame;
    int open, history;
    const char* status;
    double positionQty;  // the optimistic position after the push
  } steps[] = {
      {"order_new", 1, 0, "NEW", 0},
      {"order_partially_filled", 1, 0, "PARTIALLYFILLED", 0.4},
      // The position stands: the exchange's push moves it from here.
      {"order_filled", 0, 1, "FILLED", 0.4},
  };
  for (const auto& s : steps) {
    push(s.frame);
    const ValueList open = rowsOf(service.futuresOpenOrders);
    const ValueList history = rowsOf(service.futuresHistoryOrders);
    ASSERT_EQ(int(open.size()), s.open) << s.frame;
    ASSERT_EQ(int(history.size()), s.history) << s.frame;
    EXPECT_EQ(text((s.open ? open : history).front(), "status"), QString::fromLatin1(s.status)) << s.frame;
    EXPECT_EQ(text((s.open ? open : history).front(), "platform"), QStringLiteral("ByBit")) << s.frame;
    const ValueList positions = rowsOf(service.futuresPositions);
    ASSERT_EQ(positions.size(), s.positionQty > 0 ? 1u : 0u) << s.frame;
    if (s.positionQty > 0) {
      EXPECT_DOUBLE_EQ(num(positions.front(), "qty"), s.positionQty) << s.frame;
      EXPECT_EQ(text(positions.front(), "side"), QStringLiteral("BUY")) << s.frame;
      EXPECT_DOUBLE_EQ(num(positions.front(), "margin"), 0.4 * 60000 / 10) << s.frame;
    }
  }
}

TEST_F(BybitUserEventsTest, AReduceOnlyFillShrinksThePosition) {
  holdPositions({row({{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"positionSide", "BOTH"}, {"qty", 1.0},
                      {"notional", 60000.0}, {"margin", 6000.0}, {"initialMargin", 6000.0},
                      {"unrealizedPnl", -50.0}, {"accountKey", kAccount}, {"platform", "ByBit"}})});
  push("order_reduce_only_sell_filled");
  ValueList positions = rowsOf(service.futuresPositions);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_DOUBLE_EQ(num(positions.front(), "qty"), 0.6);
  EXPECT_DOUBLE_EQ(num(positions.front(), "notional"), 36000.0);
  EXPECT_DOUBLE_EQ(num(positions.front(), "margin"), 3600.0);
  EXPECT_DOUBLE_EQ(num(positions.front(), "unrealizedPnl"), -50.0);
  // No optimistic position and no fallback for a close applied here.
  settle();
  time->advance(2000);
  EXPECT_EQ(positionFetches(), 0);
}

TEST_F(BybitUserEventsTest, OnlyRowsWithoutAnExchangeIdAreRemovedByLook) {
  const auto open = [&](const char* orderId, const char* clientId) {
    return row({{"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "LIMIT"}, {"qty", 1.0}, {"price", 60000.0},
                {"orderId", orderId}, {"clientOrderId", clientId}, {"status", "NEW"}, {"accountKey", kAccount},
                {"platform", "ByBit"}});
  };
  service.wsReplaceByAccount(service.futuresOpenOrders, kAccount, {open("", ""), open("other", "kw-2")});
  ASSERT_EQ(rowsOf(service.futuresOpenOrders).size(), 2u);
  push("order_filled");
  const ValueList left = rowsOf(service.futuresOpenOrders);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(text(left.front(), "orderId"), QStringLiteral("other"));
}

TEST_F(BybitUserEventsTest, PositionPushesMergeAndKeepTheHeldLegs) {
  push("position_long");
  // Without an update time of its own, the push keeps the held one; an
  // empty push changes no row. (The take-profit the position carries is
  // the order service's to keep: its open orders decide it.)
  push("position_tp_only_held");
  push("position_empty");
  ValueList positions = rowsOf(service.futuresPositions);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions.front().value("time").toInt(), 1697673600012);
  EXPECT_EQ(text(positions.front(), "positionSide"), QStringLiteral("BOTH"));
  EXPECT_EQ(text(positions.front(), "marginType"), QStringLiteral("CROSS"));
  // A one-way empty slot beside the held position: kept out, and the
  // positions are asked for.
  push("position_zero_placeholder");
  positions = rowsOf(service.futuresPositions);
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_DOUBLE_EQ(num(positions.front(), "qty"), 1.0);
  EXPECT_EQ(positionFetches(), 1);
}

TEST_F(BybitUserEventsTest, AnOpeningFillAsksForPositionsUntilAPushLands) {
  push("execution_closing");
  time->advance(2000);
  EXPECT_EQ(positionFetches(), 0);
  push("execution_opening");
  time->advance(79);
  EXPECT_EQ(positionFetches(), 0);
  time->advance(1);
  EXPECT_EQ(positionFetches(), 1);
  // A position push lands: the next check ends the wait.
  push("position_empty");
  time->advance(2000);
  settle();
  EXPECT_EQ(positionFetches(), 1);
}

TEST_F(BybitUserEventsTest, SpotOrdersAndFills) {
  push("spot_order_new", false);
  push("spot_order_linear", false);
  ASSERT_EQ(rowsOf(service.spotOpenOrders).size(), 1u);
  EXPECT_EQ(text(rowsOf(service.spotOpenOrders).front(), "orderId"), QStringLiteral("s1"));
  push("spot_order_filled", false);
  EXPECT_EQ(rowsOf(service.spotOpenOrders).size(), 0u);
  ASSERT_EQ(rowsOf(service.spotHistoryOrders).size(), 1u);
  EXPECT_EQ(text(rowsOf(service.spotHistoryOrders).front(), "status"), QStringLiteral("FILLED"));
  EXPECT_DOUBLE_EQ(num(rowsOf(service.spotHistoryOrders).front(), "quoteExecutedQty"), 1000.0);
  push("spot_execution_zero", false);
  EXPECT_EQ(rowsOf(service.spotHistoryTrades).size(), 0u);
  push("spot_execution", false);
  ASSERT_EQ(rowsOf(service.spotHistoryTrades).size(), 1u);
  EXPECT_DOUBLE_EQ(num(rowsOf(service.spotHistoryTrades).front(), "quoteQty"), 1000.0);
  // The futures socket leaves spot topics' frames to their own rules.
  bybit.handleUserWsEvent(service, kAccount, WebSocketFrame(QStringLiteral("not json")), false);
}

}  // namespace
}  // namespace kw::test
