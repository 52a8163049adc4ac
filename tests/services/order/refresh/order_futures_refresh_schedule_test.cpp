#include "services/order/order_lists_fixture.h"

#include "common/values/app_constants.h"

namespace kw {
namespace {

using test::row;

class OrderFuturesRefreshScheduleTest : public test::OrderListsFixture {
 protected:
  OrderFuturesRefreshScheduleTest() {
    ValueList accounts;
    for (int id = 1; id <= 4; ++id) {
      accounts.push_back(row({{"id", id}, {"platform", "Binance"}, {"apiKey", test::kListsApiKey},
                              {"apiSecret", test::kListsSecret}}));
    }
    AppConstants::apiAccount().assign(accounts);
  }
  ~OrderFuturesRefreshScheduleTest() override { AppConstants::apiAccount().clear(); }

  static Value openOrder(const char* id) {
    return row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"orderId", id}, {"side", "BUY"}, {"time", 5}});
  }
  static Value position(const char* qty) {
    return row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"positionSide", "LONG"}, {"qty", qty}, {"time", 5}});
  }
  test::ListsFakeExchange& binance() { return exchange("Binance"); }
  // Starts refreshFuturesByAccountKey; its answer lands in the result.
  std::shared_ptr<std::optional<bool>> refreshAccount(const QString& key) {
    auto answer = std::make_shared<std::optional<bool>>();
    auto run = [](OrderService& s, QString k, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
      QCoro::Task<bool> task = s.refreshFuturesByAccountKey(std::move(k));
      *out = co_await std::move(task);
    };
    spawn(run(service, key, answer));
    return answer;
  }
  // Releases a held fetch and runs what it starts.
  void release(Completion& gate) {
    gate.complete();
    settle();
  }
};

// A burst of open-order requests runs one refresh; only an empty-allowing
// one adds exactly one more run, and that run may clear the rows.
TEST_F(OrderFuturesRefreshScheduleTest, OpenOrderRequestsFoldIntoOneFollowUp) {
  struct Case {
    const char* name;
    bool flags[3];
    int fetches;
    size_t rowsLeft;
  };
  const Case cases[] = {
      {"second allows empty", {false, true, false}, 2, 0},
      {"all default", {false, false, false}, 1, 1},
      {"first allows empty", {true, false, false}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.replaceByAccount(service.futuresOpenOrders, "id:1", {openOrder("1")});
    binance().calls.clear();
    Completion gate = binance().hold("openOrders");
    for (const bool allowEmpty : c.flags) service.wsScheduleFuturesOpenOrdersRefresh("id:1", allowEmpty);
    settle();
    EXPECT_TRUE(service.isFuturesRefreshScheduled("open:id:1"));
    binance().answer("openOrders", {});
    release(gate);
    EXPECT_EQ(binance().calls["openOrders"], c.fetches);
    EXPECT_EQ(binance().calls["positions"], 0);
    EXPECT_EQ(binance().calls["historyOrders"], 0);
    EXPECT_EQ(service.futuresOpenOrders.size(), c.rowsLeft);
    EXPECT_FALSE(service.isFuturesRefreshScheduled("open:id:1"));
  }
}

// Snapshot requests met by a running snapshot refresh: only those that
// want positions mark a rerun, one at most, with empty answers allowed when
// any of them allowed them.
TEST_F(OrderFuturesRefreshScheduleTest, SnapshotRequestsWhileOneRunsMarkAtMostOneRerun) {
  struct Request {
    bool allowEmpty;
    bool skipPositions;
  };
  struct Case {
    const char* name;
    std::vector<Request> meanwhile;
    int fetches;
    size_t rowsLeft;  // the rerun answers empty
  };
  const Case cases[] = {
      {"skip only", {{false, true}}, 1, 1},
      {"skip with empty allowed", {{true, true}}, 1, 1},
      {"two want positions", {{false, false}, {false, false}}, 2, 1},
      {"one allows empty", {{false, false}, {true, true}}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.replaceByAccount(service.futuresPositions, "id:2", {position("1")});
    binance().calls.clear();
    Completion gate = binance().hold("positions", {position("1")});
    service.wsScheduleFuturesSnapshotRefresh("id:2");
    settle();
    for (const Request& r : c.meanwhile) service.scheduleFuturesSnapshotRefresh("id:2", r.allowEmpty, r.skipPositions);
    // An open-orders request has a key of its own and is not held back.
    EXPECT_FALSE(service.isFuturesRefreshScheduled("open:id:2"));
    binance().answer("positions", {});
    release(gate);
    EXPECT_EQ(binance().calls["positions"], c.fetches);
    EXPECT_EQ(binance().calls["openOrders"], 0);
    EXPECT_EQ(service.futuresPositions.size(), c.rowsLeft);
    EXPECT_FALSE(service.isFuturesRefreshScheduled("id:2"));
  }
}

// A fetch that never answers frees the account when it times out, and a
// marked rerun still runs.
TEST_F(OrderFuturesRefreshScheduleTest, AHungRefreshFreesItsKeyAndRunsItsMarkedRerun) {
  service.replaceByAccount(service.futuresOpenOrders, "id:1", {openOrder("1")});
  binance().hold("openOrders");  // never released
  service.wsScheduleFuturesOpenOrdersRefresh("id:1");
  settle();
  binance().answer("openOrders", {});
  service.wsScheduleFuturesOpenOrdersRefresh("id:1", true);
  time->advance(OrderService::kRefreshFetchTimeoutMs);
  settle();
  EXPECT_EQ(binance().calls["openOrders"], 2);
  EXPECT_TRUE(service.futuresOpenOrders.empty());
  EXPECT_FALSE(service.isFuturesRefreshScheduled("open:id:1"));
}

TEST_F(OrderFuturesRefreshScheduleTest, UnknownOrEmptyAccountsRequestNothing) {
  service.wsScheduleFuturesOpenOrdersRefresh("id:9");
  service.wsScheduleFuturesSnapshotRefresh("");
  service.wsScheduleFuturesPositionFastRefresh("id:9");
  const auto answer = refreshAccount(QStringLiteral("id:9"));
  settle();
  EXPECT_EQ(*answer, false);
  EXPECT_TRUE(binance().calls.empty());
  EXPECT_FALSE(service.isFastPositionRefreshRunning("id:9"));
  EXPECT_FALSE(service.isFuturesRefreshScheduled("id:9"));
}

TEST_F(OrderFuturesRefreshScheduleTest, AnAccountRefreshFetchesOpenOrdersAndHistoriesAndAnswersWhenDone) {
  Completion gate = binance().hold("historyOrders");
  const auto answer = refreshAccount(QStringLiteral("id:1"));
  settle();
  EXPECT_FALSE(answer->has_value());
  release(gate);
  EXPECT_EQ(*answer, true);
  EXPECT_EQ(binance().calls["openOrders"], 1);
  EXPECT_EQ(binance().calls["historyPositions"], 1);
  EXPECT_EQ(binance().calls["positions"], 0);
}

// The fast refresh: what makes it keep the rows, and that it runs beside
// three limited refreshes.
TEST_F(OrderFuturesRefreshScheduleTest, AFastPositionsRefreshWritesOnlyAnAnswerNewerThanEveryPush) {
  enum class Step { none, pushDuring, fail, status };
  struct Case {
    const char* name;
    ValueList answer;
    bool allowEmpty;
    Step step;
    QStringList qty;
  };
  const Case cases[] = {
      {"answer replaces", {position("2")}, false, Step::none, {"2"}},
      {"push during the fetch", {position("2")}, false, Step::pushDuring, {"1"}},
      {"empty kept", {}, false, Step::none, {"1"}},
      {"empty allowed", {}, true, Step::none, {}},
      {"failed fetch", {}, true, Step::fail, {"1"}},
      {"http status", {}, true, Step::status, {"1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.replaceByAccount(service.futuresPositions, "id:1", {position("1")});
    time->advance(13'000);  // past the window of the previous case's push
    binance().calls.clear();
    // Three limited refreshes of other accounts hold the limiter.
    for (const char* key : {"id:2", "id:3", "id:4"}) {
      binance().hold("openOrders");
      service.wsScheduleFuturesOpenOrdersRefresh(QString::fromLatin1(key));
    }
    settle();
    ASSERT_EQ(service.runningLimitedRefreshCount(), 3u);
    Completion gate = binance().hold("positions", c.answer);
    if (c.step == Step::fail) binance().fail("positions");
    if (c.step == Step::status) binance().status("positions", 503);
    service.wsScheduleFuturesPositionFastRefresh("id:1", c.allowEmpty);
    const bool held = c.step != Step::fail && c.step != Step::status;
    if (held) {
      EXPECT_TRUE(service.isFastPositionRefreshRunning("id:1"));
      service.wsScheduleFuturesPositionFastRefresh("id:1", true);  // dropped, not queued
    }
    settle();
    EXPECT_EQ(binance().calls["positions"], 1);
    if (c.step == Step::pushDuring) {
      time->advance(1);
      service.wsMarkPositionUpdated("id:1");
    }
    release(gate);
    EXPECT_EQ(column(service.futuresPositions, "qty", "id:1"), c.qty);
    EXPECT_FALSE(service.isFastPositionRefreshRunning("id:1"));
    time->advance(OrderService::kRefreshFetchTimeoutMs);  // the held open orders give up
    settle();
  }
  EXPECT_EQ(service.runningLimitedRefreshCount(), 0u);
}

}  // namespace
}  // namespace kw
