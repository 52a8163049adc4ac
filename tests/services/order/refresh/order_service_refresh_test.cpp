#include "services/order/order_lists_fixture.h"

namespace kw {
namespace {

using test::ListsFakeExchange;
using test::row;

class OrderServiceRefreshTest : public test::OrderListsFixture {
 protected:
  qint64 now() const { return clock().nowMs(); }
  static Value openOrder(const char* id, const char* platform = "Binance") {
    return row({{"platform", platform}, {"symbol", "BTCUSDT"}, {"orderId", id}, {"side", "BUY"}, {"type", "LIMIT"},
                {"status", "NEW"}, {"accountKey", "A"}});
  }
  static Value position(const char* symbol, double qty) {
    return row({{"symbol", symbol}, {"side", "BUY"}, {"positionSide", "LONG"}, {"qty", qty}, {"accountKey", "A"}});
  }
};

TEST_F(OrderServiceRefreshTest, TenRequestsInOneTurnRunTwoRefreshesAndAllWaitForTheSecond) {
  ListsFakeExchange& binance = exchange("Binance");
  std::vector<std::shared_ptr<bool>> done;
  for (int i = 0; i < 10; ++i) done.push_back(refresh(account("Binance", "A"), false, {.includeHistory = false}));
  EXPECT_EQ(binance.calls["spotOpenOrders"], 0);  // limited refreshes start on a later turn
  settle();
  EXPECT_EQ(binance.calls["spotOpenOrders"], 2);
  settle();
  EXPECT_EQ(binance.calls["spotOpenOrders"], 2);
  for (const auto& flag : done) EXPECT_TRUE(*flag);
  EXPECT_FALSE(service.isRefreshDraining("A|S"));
}

TEST_F(OrderServiceRefreshTest, MergedDemandsFetchWhatAnyCallerAskedFor) {
  const AccountRefreshDemand plain{true, {}};
  const struct {
    const char* name;
    AccountRefreshDemand incoming;
    AccountRefreshDemand merged;
  } cases[] = {
      {"a skip holds only when both skip", {true, {.skipOpenOrders = true, .skipPositions = true}}, plain},
      {"allowing empty answers on either side, the pending market",
       {false, {.allowEmptyOpenOrders = true, .allowEmptyPositions = true}},
       {true, {.allowEmptyOpenOrders = true, .allowEmptyPositions = true}}},
      {"a bypass on either side", {true, {.includeHistory = false, .bypassGlobalLimiter = true}},
       {true, {.bypassGlobalLimiter = true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(AccountRefreshDemand::merge(plain, c.incoming), c.merged) << c.name;
  const AccountRefreshDemand noHistory{true, {.includeHistory = false}};
  EXPECT_FALSE(AccountRefreshDemand::merge(noHistory, noHistory).options.includeHistory);
}

TEST_F(OrderServiceRefreshTest, AtMostThreeLimitedRefreshesRunAndABypassRunsBeside) {
  ListsFakeExchange& binance = exchange("Binance");
  Completion gate = binance.hold("spotOpenOrders");
  std::vector<std::shared_ptr<bool>> done;
  for (const char* key : {"A", "B", "C", "D"}) done.push_back(refresh(account("Binance", key), false, {.includeHistory = false}));
  settle();
  EXPECT_EQ(binance.calls["spotOpenOrders"], 3);
  EXPECT_EQ(service.runningLimitedRefreshCount(), 3u);
  EXPECT_EQ(service.queuedLimitedRefreshCount(), 1u);
  refresh(account("Binance", "E"), false, {.includeHistory = false, .bypassGlobalLimiter = true});
  EXPECT_EQ(binance.calls["spotOpenOrders"], 4);

  binance.answer("spotOpenOrders", {});
  gate.complete();
  settle();
  EXPECT_EQ(binance.calls["spotOpenOrders"], 5);  // the fourth, after one of the three
  for (const auto& flag : done) EXPECT_TRUE(*flag);
  EXPECT_EQ(service.runningLimitedRefreshCount(), 0u);
}

TEST_F(OrderServiceRefreshTest, AnAccountWithoutAKeyCoalescesByPlatformAndApiKeyAndNeverPrintsIt) {
  EXPECT_EQ(OrderService::resolveRefreshTaskKey(account(" binance ", " "), true),
            QStringLiteral("BINANCE::") + test::kListsApiKey + QStringLiteral("|F"));
  EXPECT_EQ(OrderService::resolveRefreshTaskKey(account("Binance", " A "), false), QStringLiteral("A|S"));
  exchange("Binance").fail("spotOpenOrders");
  refresh(account("Binance", ""), false);
  settle();
  EXPECT_GE(diagnostics.lines().size(), 1);  // the fixture checks that no line names the key
}

TEST_F(OrderServiceRefreshTest, AFailedOrRateLimitedFetchKeepsThatListsRows) {
  const struct {
    const char* name;
    std::function<void(ListsFakeExchange&)> script;
    bool openOrdersKept;
    bool historyKept;
  } cases[] = {
      {"a thrown fetch is no empty answer", [](ListsFakeExchange& x) { x.fail("spotOpenOrders"); }, true, false},
      {"a 500 on the open orders", [](ListsFakeExchange& x) { x.status("spotOpenOrders", 500); }, true, false},
      {"a 429 keeps the histories too", [](ListsFakeExchange& x) { x.status("spotOpenOrders", 429); }, true, true},
      {"a failed history keeps the history", [](ListsFakeExchange& x) { x.fail("spotHistoryOrders"); }, false, true},
      {"a completed empty answer clears", [](ListsFakeExchange&) {}, false, false},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    exchanges["Binance"].reset(new ListsFakeExchange(QStringLiteral("Binance")));
    ListsFakeExchange& binance = exchange("Binance");
    fresh.replaceByAccount(fresh.spotOpenOrders, "A", {openOrder("old")});
    fresh.replaceByAccount(fresh.spotHistoryOrders, "A", {row({{"symbol", "BTCUSDT"}, {"orderId", "h"}, {"status", "FILLED"}, {"accountKey", "A"}})});
    binance.answer("spotOpenOrders", {});
    binance.answer("spotHistoryOrders", {row({{"symbol", "BTCUSDT"}, {"orderId", "h2"}, {"status", "FILLED"}})});
    binance.answer("spotTrades", {});
    c.script(binance);
    auto run = [](OrderService& s, OrderAccount a) -> QCoro::Task<void> {
      QCoro::Task<void> task = s.refreshOrdersForAccount(std::move(a), false, {.allowEmptyOpenOrders = true});
      co_await std::move(task);
    };
    spawn(run(fresh, account("Binance", "A")));
    settle();
    EXPECT_EQ(fresh.spotOpenOrders.size(), c.openOrdersKept ? 1u : 0u) << c.name;
    EXPECT_EQ(column(fresh.spotHistoryOrders, "orderId"), QStringList{c.historyKept ? "h" : "h2"}) << c.name;
  }
}

TEST_F(OrderServiceRefreshTest, EmptyOpenOrderAnswersClearOnlyWhereTheExchangeMeansIt) {
  const struct {
    const char* name;
    const char* platform;
    bool futures;
    qint64 sincePush;
    bool allowEmpty;
    bool cleared;
  } cases[] = {
      {"Binance futures keeps", "Binance", true, 60'000, false, false},
      {"unless empty answers are allowed", "Binance", true, 60'000, true, true},
      {"OKX futures clears when the push is old", "OKX", true, 12'000, false, true},
      {"but not right after a push", "OKX", true, 11'999, false, false},
      {"Binance spot clears", "Binance", false, 60'000, false, true},
      {"Bitget spot keeps", "Bitget", false, 60'000, false, false},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    exchanges[c.platform].reset(new ListsFakeExchange(QString::fromLatin1(c.platform)));
    ObservableList<Value>& list = c.futures ? fresh.futuresOpenOrders : fresh.spotOpenOrders;
    fresh.wsUpsertOrderByAccount(list, "A", openOrder("1", c.platform));
    time->advance(c.sincePush);
    auto run = [](OrderService& s, OrderAccount a, bool f, bool allow) -> QCoro::Task<void> {
      QCoro::Task<void> task = s.refreshOrdersForAccount(std::move(a), f,
                                         {.skipPositions = true, .allowEmptyOpenOrders = allow, .includeHistory = false});
      co_await std::move(task);
    };
    spawn(run(fresh, account(c.platform, "A"), c.futures, c.allowEmpty));
    settle();
    EXPECT_EQ(list.empty(), c.cleared) << c.name;
  }
}

TEST_F(OrderServiceRefreshTest, TheSecondEmptyBybitSpotAnswerInARowClears) {
  service.replaceByAccount(service.spotOpenOrders, "A", {openOrder("1", "ByBit")});
  const OrderAccount bybit = account("ByBit", "A");
  refresh(bybit, false, {.includeHistory = false});
  settle();
  EXPECT_EQ(service.spotOpenOrders.size(), 1u);
  EXPECT_EQ(diagnostics.count("[OrderService][spot][bybit-empty-snapshot-guard] accountKey=A streak=1 action=keep-current"), 1);
  refresh(bybit, false, {.includeHistory = false});
  settle();
  EXPECT_TRUE(service.spotOpenOrders.empty());
}

TEST_F(OrderServiceRefreshTest, RestPositionsGiveWayToAFresherPush) {
  const struct {
    const char* name;
    ValueList answer;
    bool allowEmpty;
    QStringList qty;
  } cases[] = {
      {"a changed quantity", {position("BTCUSDT", 2)}, false, {"1"}},
      {"a missing position", {position("ETHUSDT", 1)}, false, {"1"}},
      {"no positions at all", {}, false, {"1"}},
      {"no positions when empty is allowed", {}, true, {}},
      {"the same positions", {position("BTCUSDT", 1)}, false, {"1"}},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    exchanges["Binance"].reset(new ListsFakeExchange(QStringLiteral("Binance")));
    exchange("Binance").answer("positions", c.answer);
    Value pushed = position("BTCUSDT", 1);
    pushed.insert("platform", "Binance");
    fresh.wsReplaceByAccount(fresh.futuresPositions, "A", {pushed});
    time->advance(5'000);
    auto run = [](OrderService& s, OrderAccount a, bool allow) -> QCoro::Task<void> {
      QCoro::Task<void> task = s.refreshOrdersForAccount(std::move(a), true,
                                         {.skipOpenOrders = true, .allowEmptyPositions = allow, .includeHistory = false});
      co_await std::move(task);
    };
    spawn(run(fresh, account("Binance", "A"), c.allowEmpty));
    settle();
    EXPECT_EQ(column(fresh.futuresPositions, "qty"), c.qty) << c.name;
  }
  EXPECT_GE(diagnostics.count("[OrderService][positions-skip-recent-rest] accountKey=A source=refresh.stage1 reason=qty-regression"), 1);
}

TEST_F(OrderServiceRefreshTest, APushDuringTheRefreshWinsOverItsPositions) {
  ListsFakeExchange& binance = exchange("Binance");
  Completion gate = binance.hold("positions", {position("BTCUSDT", 5)});
  refresh(account("Binance", "A"), true, {.skipOpenOrders = true, .includeHistory = false});
  settle();
  time->advance(1);
  service.wsReplaceByAccount(service.futuresPositions, "A", {position("BTCUSDT", 1)});
  time->advance(20'000);  // past the recent-push window: only the start time decides
  gate.complete();
  EXPECT_EQ(column(service.futuresPositions, "qty"), (QStringList{"1"}));
  EXPECT_EQ(diagnostics.count("[OrderService][positions-skip-rest-after-ws] accountKey=A source=refresh.stage1"), 1);
}

TEST_F(OrderServiceRefreshTest, AnEmptyBitgetPositionsAnswerKeepsPositionsUnlessAllowed) {
  for (const bool allow : {false, true}) {
    OrderService fresh;
    exchanges["Bitget"].reset(new ListsFakeExchange(QStringLiteral("Bitget")));
    fresh.replaceByAccount(fresh.futuresPositions, "A", {position("BTCUSDT", 1)});
    auto run = [](OrderService& s, OrderAccount a, bool allowEmpty) -> QCoro::Task<void> {
      QCoro::Task<void> task = s.refreshOrdersForAccount(std::move(a), true, {.allowEmptyPositions = allowEmpty, .includeHistory = false});
      co_await std::move(task);
    };
    spawn(run(fresh, account("Bitget", "A"), allow));
    settle();
    EXPECT_EQ(fresh.futuresPositions.empty(), allow);
  }
}

TEST_F(OrderServiceRefreshTest, AHungFetchTimesOutKeepsTheRowsAndFreesTheAccount) {
  ListsFakeExchange& binance = exchange("Binance");
  service.replaceByAccount(service.futuresOpenOrders, "A", {openOrder("1")});
  binance.hold("openOrders");  // never released
  auto first = refresh(account("Binance", "A"), true, {.skipPositions = true, .allowEmptyOpenOrders = true, .includeHistory = false});
  settle();
  time->advance(OrderService::kRefreshFetchTimeoutMs - 1);
  EXPECT_FALSE(*first);
  EXPECT_TRUE(service.isRefreshDraining("A|F"));
  time->advance(1);
  EXPECT_TRUE(*first);
  EXPECT_FALSE(service.isRefreshDraining("A|F"));
  EXPECT_EQ(service.runningLimitedRefreshCount(), 0u);
  EXPECT_EQ(service.futuresOpenOrders.size(), 1u);

  binance.answer("openOrders", {});
  auto second = refresh(account("Binance", "A"), true, {.skipPositions = true, .allowEmptyOpenOrders = true, .includeHistory = false});
  settle();
  EXPECT_TRUE(*second);
  EXPECT_TRUE(service.futuresOpenOrders.empty());
}

TEST_F(OrderServiceRefreshTest, ClosingTheServiceReleasesEveryWaiter) {
  exchange("Binance").hold("spotOpenOrders");
  auto running = refresh(account("Binance", "A"), false, {.includeHistory = false});
  auto queued = refresh(account("Binance", "A"), false, {.includeHistory = false});
  settle();
  EXPECT_FALSE(*running);
  service.onClose();
  EXPECT_TRUE(*running);
  EXPECT_TRUE(*queued);
  EXPECT_FALSE(service.isRefreshDraining("A|S"));
}

TEST_F(OrderServiceRefreshTest, ARefreshWritesEachListOnceAndCompletesTradesFromTheirOrders) {
  ListsFakeExchange& binance = exchange("Binance");
  binance.answer("spotOpenOrders", {openOrder("1")});
  binance.answer("spotHistoryOrders", {row({{"symbol", "BTCUSDT"}, {"orderId", "2"}, {"type", "MARKET"}, {"status", "FILLED"}}),
                                       row({{"symbol", "BTCUSDT"}, {"orderId", "3"}, {"status", "NEW"}})});
  binance.answer("spotTrades", {row({{"symbol", "BTCUSDT"}, {"orderId", "2"}, {"price", "100"}})});
  auto done = refresh(account("Binance", "A"), false);
  settle();
  EXPECT_TRUE(*done);
  EXPECT_EQ(column(service.spotHistoryOrders, "orderId"), (QStringList{"2"}));
  EXPECT_EQ(column(service.spotHistoryTrades, "typeLabel"), (QStringList{"Market"}));
  EXPECT_EQ(column(service.spotHistoryTrades, "accountKey"), (QStringList{"A"}));
  for (ObservableList<Value>* list : {&service.spotOpenOrders, &service.spotHistoryOrders, &service.spotHistoryTrades}) {
    EXPECT_EQ(notifications[list], 1);
  }
}

TEST_F(OrderServiceRefreshTest, AnUnknownPlatformEndsTheRefreshWithALine) {
  auto done = refresh(account("Kraken", "A"), true);
  settle();
  EXPECT_TRUE(*done);
  EXPECT_EQ(diagnostics.count("[OrderService] 拉取订单异常: Unsupported platform: Kraken"), 1);
}

}  // namespace
}  // namespace kw
