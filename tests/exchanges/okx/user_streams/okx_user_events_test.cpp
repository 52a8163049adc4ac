#include "exchanges/okx/user_streams/okx_user_events.h"

#include "common/values/app_constants.h"
#include "exchanges/okx/spot/okx_spot_rows.h"
#include "exchanges/okx/futures/okx_swap_rows.h"
#include "services/order/order_lists_fixture.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

// Recorded private-channel frames (tests/support/fixtures/okx/
// ws_private_pushes.json, in the shapes of OKX's WebSocket "Order channel",
// "Algo orders channel", "Positions channel" and "Balance and position
// channel" pages) written into the real order service's lists.
namespace kw {
namespace {

using test::row;

const QString kAccount = QStringLiteral("id:1");

class OkxUserEventsTest : public test::OrderListsFixture {
 protected:
  OkxUserEventsTest() {
    AppConstants::apiAccount().assign({row({{"id", 1}, {"platform", "OKX"}, {"name", "main"}})});
  }
  ~OkxUserEventsTest() override { AppConstants::apiAccount().clear(); }

  static Value frame(const char* variant) {
    return test::fixture(QStringLiteral("okx"), QStringLiteral("ws_private_pushes"), QString::fromLatin1(variant));
  }
  void push(const char* variant, bool futures) {
    okx::handleUserEvent(service, kAccount, frame(variant), futures);
    settle();
  }
  // An algo row's algo id, else the order id (or the key asked for).
  QStringList ids(const ObservableList<Value>& list, const char* key = nullptr) const {
    QStringList out;
    for (const Value& r : list.items()) {
      if (r.value("accountKey").toString() != kAccount) continue;
      const QString algoId = r.value("algoId").toString();
      out << (key ? r.value(key).toString() : !algoId.isEmpty() ? algoId : r.value("orderId").toString());
    }
    out.sort();
    return out;
  }
  Value only(const ObservableList<Value>& list, const QString& key, const QString& id) const {
    for (const Value& r : list.items())
      if (r.value(key).toString() == id) return r;
    ADD_FAILURE() << "no row " << id.toStdString();
    return Value::map();
  }
  // A held position row, as the REST refresh writes it.
  void holdPositions(std::initializer_list<Value> raws) {
    ValueList rows;
    for (const Value& raw : raws) {
      Value r = okx::mapFuturesPosition(raw, nullptr, 0.01);
      r.insert(QStringLiteral("platform"), QStringLiteral("OKX"));
      rows.push_back(r);
    }
    service.replaceByAccount(service.futuresPositions, kAccount, rows);
  }
  static Value position(const char* instId, const char* posSide, const char* pos) {
    return row({{"instId", instId}, {"posSide", posSide}, {"pos", pos}, {"avgPx", "30000"}, {"markPx", "30100"},
                {"upl", "2"}, {"lever", "10"}, {"liqPx", "27000"}, {"imr", "60"}, {"mgnMode", "cross"},
                {"uTime", "1700000000000"}});
  }
  QStringList positionKeys() const {
    QStringList out;
    for (const Value& r : service.futuresPositions.items())
      out << okx::resolvePositionKey(r.value("positionSide").toString(), r.value("side").toString(),
                                     r.value("symbol").toString());
    out.sort();
    return out;
  }
};

// Each step starts from the rows the previous one left.
TEST_F(OkxUserEventsTest, SwapOrderPushesMoveOrdersBetweenOpenAndHistory) {
  const struct {
    const char* variant;
    QStringList open, history;
  } steps[] = {
      {"orders_live", {"101"}, {}},
      {"orders_subscribe_ack", {"101"}, {}},
      {"orders_partially_filled", {"101"}, {}},
      {"orders_filled", {}, {"101"}},
      {"algo_live", {"a1"}, {"101"}},
      // A triggered algo order has placed its order: it is finished.
      {"algo_effective", {}, {"101", "a1"}},
      {"algo_partially_effective", {"a3"}, {"101", "a1"}},
      {"algo_canceled", {"a3"}, {"101", "a1", "a2"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.variant);
    push(s.variant, true);
    EXPECT_EQ(ids(service.futuresOpenOrders), s.open);
    EXPECT_EQ(ids(service.futuresHistoryOrders), s.history);
  }
  const Value algo = only(service.futuresHistoryOrders, QStringLiteral("algoId"), QStringLiteral("a1"));
  EXPECT_EQ(algo.value("platform").toString(), QStringLiteral("OKX"));
  EXPECT_EQ(algo.value("accountName").toString(), QStringLiteral("main"));
  EXPECT_TRUE(algo.value("isAlgo").toBool());
  EXPECT_DOUBLE_EQ(algo.value("takeProfitPrice").toDouble(), 33000);
}

TEST_F(OkxUserEventsTest, PositionPushesReplaceCloseAndKeepTheRest) {
  const struct {
    const char* variant;
    QStringList keys;
  } steps[] = {
      {"positions_subscribe_ack", {"BTC-USDT-SWAP::LONG", "BTC-USDT-SWAP::SHORT", "ETH-USDT-SWAP::LONG"}},
      {"balance_and_position_without_pos", {"BTC-USDT-SWAP::LONG", "BTC-USDT-SWAP::SHORT", "ETH-USDT-SWAP::LONG"}},
      // A hedged close ends its side only.
      {"positions_hedged_long_closed", {"BTC-USDT-SWAP::SHORT", "ETH-USDT-SWAP::LONG"}},
      // A one-way close ends every row of the instrument.
      {"positions_net_closed", {"BTC-USDT-SWAP::SHORT"}},
      {"positions_new_instrument", {"BTC-USDT-SWAP::SHORT", "SOL-USDT-SWAP::SHORT"}},
      {"positions_empty_snapshot", {}},
  };
  holdPositions({position("BTC-USDT-SWAP", "long", "2"), position("BTC-USDT-SWAP", "short", "1"),
                 position("ETH-USDT-SWAP", "net", "4")});
  for (const auto& s : steps) {
    SCOPED_TRACE(s.variant);
    push(s.variant, true);
    EXPECT_EQ(positionKeys(), s.keys);
  }
}

// "balance_and_position" brings size and average only: the held row's mark
// price, leverage, margins and liquidation price stay, and the PnL follows
// the new size at the held price (contracts of 0.01 BTC).
TEST_F(OkxUserEventsTest, APushKeepsWhatItLacksAndRepricesTheNewSize) {
  holdPositions({position("BTC-USDT-SWAP", "long", "2")});
  push("balance_and_position_size_change", true);
  ASSERT_EQ(service.futuresPositions.size(), 1u);
  const Value r = service.futuresPositions.items().front();
  const double pnl = (30100 - 30200) * 3 * 0.01;
  const struct {
    const char* key;
    double value;
  } expected[] = {{"qty", 3},          {"openAvgPrice", 30200}, {"currentPrice", 30100}, {"leverage", 10},
                  {"closePrice", 27000}, {"margin", 60},         {"unrealizedPnl", pnl},  {"pnlRatio", pnl / 60 * 100},
                  {"notional", 30100 * 3 * 0.01}};
  for (const auto& e : expected) EXPECT_NEAR(r.value(e.key).toDouble(), e.value, 1e-9) << e.key;
}

TEST_F(OkxUserEventsTest, SpotPushesMoveOrdersAndKeepEveryFill) {
  const struct {
    const char* variant;
    QStringList open, history, trades;
  } steps[] = {
      {"spot_partial_fill", {"s1"}, {}, {"t1"}},
      // Fills of one order stay apart.
      {"spot_second_fill", {"s1"}, {}, {"t1", "t2"}},
      {"spot_filled", {}, {"s1"}, {"t1", "t2", "t3"}},
      {"spot_canceled", {}, {"s1", "s2"}, {"t1", "t2", "t3"}},
      {"spot_algo_live", {"sa1"}, {"s1", "s2"}, {"t1", "t2", "t3"}},
      {"spot_algo_effective", {}, {"s1", "s2", "sa1"}, {"t1", "t2", "t3"}},
      // The spot stream reads orders only.
      {"spot_positions", {}, {"s1", "s2", "sa1"}, {"t1", "t2", "t3"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.variant);
    push(s.variant, false);
    EXPECT_EQ(ids(service.spotOpenOrders), s.open);
    EXPECT_EQ(ids(service.spotHistoryOrders), s.history);
    EXPECT_EQ(ids(service.spotHistoryTrades, "tradeId"), s.trades);
  }
  EXPECT_TRUE(service.futuresPositions.items().empty());
  const struct {
    const char* tradeId;
    double quoteQty, fee;
  } fills[] = {{"t1", 10, -0.0001}, {"t2", 20, -0.0002}, {"t3", 0.2 * 101, 0.00001}};
  for (const auto& f : fills) {
    const Value t = only(service.spotHistoryTrades, QStringLiteral("tradeId"), QString::fromLatin1(f.tradeId));
    EXPECT_NEAR(t.value("quoteQty").toDouble(), f.quoteQty, 1e-9) << f.tradeId;
    EXPECT_DOUBLE_EQ(t.value("fee").toDouble(), f.fee) << f.tradeId << ": the exchange's sign";
  }
}

// Labels are the translated texts, as the order rows built from REST carry.
TEST(OkxSpotPushRows, LabelsAndStates) {
  const struct {
    const char* type;
    bool algo;
    const char* labelKey;
  } labels[] = {
      {"twap", true, "conditional_market_order_label"},
      {"limit", false, "limit_label"},
      {"market", false, "market_label"},
      {"conditional", true, "market_take_profit_stop_loss_label"},
      {"oco_limit", true, "limit_take_profit_stop_loss_label"},
      {"stop_limit", false, "stop_loss_limit_label"},
      {"take_profit", false, "take_profit_market_label"},
  };
  for (const auto& l : labels)
    EXPECT_EQ(okx::resolveOkxSpotTypeLabel(QString::fromLatin1(l.type), l.algo), tr(QString::fromLatin1(l.labelKey)))
        << l.type;
  const Value paused = okx::mapSpotOrderFromWs(row({{"instId", "BTC-USDT"}, {"ordId", "1"}, {"state", "pause"}}), true);
  EXPECT_EQ(paused.value("status").toString(), QStringLiteral("PAUSE"));
  EXPECT_EQ(paused.value("statusLabel").toString(), QStringLiteral("PAUSE"));
  EXPECT_EQ(paused.value("typeLabel").toString(), tr(QStringLiteral("conditional_market_order_label")));
  for (const char* state : {"live", "NEW", "partially_filled", "ordering"})
    EXPECT_TRUE(okx::isActiveSpotOrderStatus(Value(QString::fromLatin1(state)))) << state;
  for (const char* state : {"effective", "filled", "canceled", "partially_effective", "pause"})
    EXPECT_FALSE(okx::isActiveSpotOrderStatus(Value(QString::fromLatin1(state)))) << state;
}

}  // namespace
}  // namespace kw
