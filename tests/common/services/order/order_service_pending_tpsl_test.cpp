#include "order_cues_fixture.h"

namespace kw {
namespace {

using test::row;

PendingBinanceFuturesTriggeredTpSl record(const char* groupId, double tp, double sl) {
  PendingBinanceFuturesTriggeredTpSl r;
  r.accountKey = QStringLiteral("id:1");
  r.symbol = QStringLiteral("BTCUSDT");
  r.groupId = QString::fromLatin1(groupId);
  r.takeProfitPrice = tp;
  r.stopLossPrice = sl;
  return r;
}

class OrderServicePendingTpSlTest : public test::OrderCuesFixture {
 protected:
  const QString key = keyOf("BINANCE");
  static Value entry(std::initializer_list<std::pair<QString, Value>> extra) {
    Value out = row({{"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "STOP_MARKET"},
                     {"stopPrice", 60000}, {"time", 1}});
    for (const auto& [k, v] : extra) out.insert(k, v);
    return out;
  }
  // Whether each row of the list is marked as showing pending legs.
  static std::vector<bool> pendingMarks(const ObservableList<Value>& list) {
    std::vector<bool> out;
    for (const Value& r : list.items()) out.push_back(r.value("pendingAttachTpSl") == Value(true));
    return out;
  }
};

TEST(PendingBinanceFuturesTriggeredTpSlTest, AnyTrimmedIdOfTheEntryOrderMatchesAnyKindOfGivenId) {
  PendingBinanceFuturesTriggeredTpSl r = record("g1", 1, 0);
  r.mainAlgoId = QStringLiteral(" 777 ");
  r.mainClientOrderId = QStringLiteral("g1_main");
  const struct {
    const char* algoId;
    const char* clientAlgoId;
    const char* clientOrderId;
    const char* orderId;
    bool match;
  } cases[] = {
      {"777", "", "", "", true},
      {"", "", "", " 777", true},  // an order id against the algo id
      {"", "g1_main", "", "", true},
      {"", "", "", "", false},
      {" ", "x", "y", "z", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r.matchesMainOrder(c.algoId, c.clientAlgoId, c.clientOrderId, c.orderId), c.match)
        << c.algoId << "|" << c.clientAlgoId << "|" << c.clientOrderId << "|" << c.orderId;
  }
  EXPECT_FALSE(record("g1", 1, 0).matchesMainOrder("777", "g1_main", "", "")) << "a record without ids matches none";
}

TEST_F(OrderServicePendingTpSlTest, TheEntryOrderRowShowsThePendingLegsAndNothingElseDoes) {
  PendingBinanceFuturesTriggeredTpSl withIds = record("g2", 70000, 50000);
  withIds.mainAlgoId = QStringLiteral("555");
  const struct {
    const char* name;
    Value row;
    const char* groupKey;
    double tp;
    double sl;
    bool pending;
  } cases[] = {
      {"the _main client algo id before ids are known", entry({{"clientAlgoId", "g1_main"}}), "g1", 70000, 50000, true},
      {"the _main client order id", entry({{"clientOrderId", " g1_main "}}), "g1", 70000, 50000, true},
      {"by the exchange's algo id", entry({{"algoId", 555}}), "g2", 70000, 50000, true},
      {"two records match: the older one", entry({{"algoId", 555}, {"clientAlgoId", "g1_main"}}), "g1", 70000, 50000,
       true},
      {"by the group key alone", entry({{"groupKey", "g1"}}), "g1", 70000, 50000, true},
      {"a swap symbol form", entry({{"symbol", "btc-usdt-swap"}, {"clientAlgoId", "g1_main"}}), "g1", 70000, 50000, true},
      {"a reported take profit stays", entry({{"clientAlgoId", "g1_main"}, {"takeProfitPrice", 71000}}), "g1", 71000,
       50000, true},
      {"a leg is never decorated",
       entry({{"groupKey", "g1"}, {"type", "TAKE_PROFIT_MARKET"}, {"reduceOnly", true}}), "g1", 0, 0, false},
      {"an OKX row with the same ids",
       entry({{"platform", "OKX"}, {"clientAlgoId", "g1_main"}, {"algoId", 555}}), "", 0, 0, false},
      {"another symbol", entry({{"symbol", "ETHUSDT"}, {"clientAlgoId", "g1_main"}}), "", 0, 0, false},
      {"another group", entry({{"clientAlgoId", "g9_main"}}), "", 0, 0, false},
  };
  service.registerPendingBinanceFuturesTriggeredTpSl(record("g1", 70000, 50000));
  service.registerPendingBinanceFuturesTriggeredTpSl(withIds);
  PendingBinanceFuturesTriggeredTpSl other = record("g3", 1, 1);
  other.accountKey = keyOf("OKX");
  service.registerPendingBinanceFuturesTriggeredTpSl(other);
  for (const auto& c : cases) {
    const ValueList out = service.decoratePendingBinanceTriggeredTpSlOpenOrders(key, {c.row});
    ASSERT_EQ(out.size(), 1u);
    const Value& shown = out.front();
    EXPECT_EQ(OrderRows::resolveOrderGroupKey(shown), QString::fromLatin1(c.groupKey)) << c.name;
    EXPECT_EQ(shown.value("takeProfitPrice").toDouble(), c.tp) << c.name;
    EXPECT_EQ(shown.value("tpTriggerPx").toDouble(), c.row.value("takeProfitPrice").isNull() ? c.tp : 0.0) << c.name;
    EXPECT_EQ(shown.value("sl").toDouble(), c.sl) << c.name;
    EXPECT_EQ(shown.value("slTriggerPx").toDouble(), c.sl) << c.name;
    EXPECT_EQ(shown.value("pendingAttachTpSl").isBool(), c.pending) << c.name;
    EXPECT_FALSE(c.row.contains("pendingAttachTpSl")) << c.name << ": the input row stays as it was";
  }
  EXPECT_TRUE(service.decoratePendingBinanceTriggeredTpSlOpenOrders("id:9", {entry({{"groupKey", "g1"}})})
                  .front()
                  .value("pendingAttachTpSl")
                  .isNull());
}

TEST_F(OrderServicePendingTpSlTest, ARecordPatchesTheListedEntryOrderAndLaterSnapshotsKeepShowingIt) {
  service.replaceByAccount(service.futuresOpenOrders, key, {entry({{"clientAlgoId", "g1_main"}})});
  service.replaceByAccount(service.spotOpenOrders, key, {entry({{"clientOrderId", "g1_main"}})});
  ASSERT_EQ(notifications[&service.futuresOpenOrders], 1);

  service.registerPendingBinanceFuturesTriggeredTpSl(record(" g1 ", 70000, 0));
  EXPECT_EQ(notifications[&service.futuresOpenOrders], 2);
  EXPECT_EQ(column(service.futuresOpenOrders, "takeProfitPrice"), QStringList{"70000"});
  EXPECT_EQ(diagnostics.count("[Binance][trigger-tpsl][register] accountKey=" + key + " symbol=BTCUSDT groupId=g1"), 1);
  // The same group registered again replaces the record; the row already
  // shows it, so nothing is written.
  service.registerPendingBinanceFuturesTriggeredTpSl(record("g1", 70000, 0));
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl(key).size(), 1u);
  EXPECT_EQ(notifications[&service.futuresOpenOrders], 2);

  service.replaceByAccount(service.futuresOpenOrders, key, {entry({{"clientAlgoId", "g1_main"}})});
  EXPECT_EQ(pendingMarks(service.futuresOpenOrders), std::vector<bool>{true});
  EXPECT_EQ(pendingMarks(service.spotOpenOrders), std::vector<bool>{false}) << "spot rows are never decorated";

  // Refused: no account, no symbol, no price.
  PendingBinanceFuturesTriggeredTpSl refused = record("g7", 0, 0);
  service.registerPendingBinanceFuturesTriggeredTpSl(refused);
  refused = record("g7", 1, 0);
  refused.symbol = QStringLiteral(" ");
  service.registerPendingBinanceFuturesTriggeredTpSl(refused);
  refused = record("g7", 1, 0);
  refused.accountKey.clear();
  service.registerPendingBinanceFuturesTriggeredTpSl(refused);
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl(key).size(), 1u);
}

TEST_F(OrderServicePendingTpSlTest, AnEntryOrderNotListedYetIsFetched) {
  const struct {
    const char* name;
    bool listed;
    bool refreshFlag;
    int fetches;
  } cases[] = {
      {"not listed", false, true, 1},
      {"not listed, no refresh asked", false, false, 0},
      {"listed and patched", true, true, 0},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    exchange("Binance").calls.clear();
    if (c.listed) fresh.replaceByAccount(fresh.futuresOpenOrders, key, {entry({{"clientAlgoId", "g1_main"}})});
    fresh.registerPendingBinanceFuturesTriggeredTpSl(record("g1", 70000, 0), c.refreshFlag);
    settle();
    EXPECT_EQ(exchange("Binance").calls["openOrders"], c.fetches) << c.name;
    EXPECT_EQ(exchange("Binance").calls["positions"], 0) << c.name;
  }
}

TEST_F(OrderServicePendingTpSlTest, RecordsLastTwentyFourHours) {
  service.registerPendingBinanceFuturesTriggeredTpSl(record("g1", 70000, 0));
  PendingBinanceFuturesTriggeredTpSl sameAlgo = record("g2", 0, 50000);
  sameAlgo.mainClientAlgoId = QStringLiteral("c1");
  service.registerPendingBinanceFuturesTriggeredTpSl(sameAlgo);
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl(key).front().triggerPriceType, QStringLiteral("latest"));
  advance(3'600'000);
  sameAlgo.groupId = QStringLiteral("g3");
  service.registerPendingBinanceFuturesTriggeredTpSl(sameAlgo);  // replaces g2 by its main client algo id
  QStringList groups;
  for (const auto& r : service.pendingBinanceFuturesTriggeredTpSl(key)) groups << r.groupId;
  EXPECT_EQ(groups, (QStringList{"g1", "g3"}));

  advance(86'400'000 - 3'600'000);
  service.cleanupExpiredPendingBinanceFuturesTriggeredTpSl(key);
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl(key).size(), 2u) << "exactly 24 h old stays";
  advance(1);
  service.cleanupExpiredPendingBinanceFuturesTriggeredTpSl(key);
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl(key).size(), 1u);
  advance(3'600'000);
  service.cleanupExpiredPendingBinanceFuturesTriggeredTpSl(key);
  EXPECT_TRUE(service.pendingBinanceFuturesTriggeredTpSl(key).empty());
  service.replaceByAccount(service.futuresOpenOrders, key, {entry({{"clientAlgoId", "g1_main"}})});
  EXPECT_EQ(pendingMarks(service.futuresOpenOrders), std::vector<bool>{false});
}

}  // namespace
}  // namespace kw
