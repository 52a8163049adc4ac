#include "order_lists_fixture.h"

namespace kw {
namespace {

using test::row;

class OrderServiceListsTest : public test::OrderListsFixture {
 protected:
  qint64 now() const { return clock().nowMs(); }
  Value order(const char* id, qint64 time, const char* accountKey = "A") {
    return row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"orderId", id}, {"side", "BUY"}, {"type", "LIMIT"},
                {"accountKey", accountKey}, {"time", time}});
  }
};

TEST_F(OrderServiceListsTest, ReplacingOneAccountKeepsTheOthersMergedNewestFirstWithOneNotification) {
  service.replaceByAccount(service.futuresOpenOrders, "B", {order("b1", 300, "B"), order("b2", 100, "B")});
  service.replaceByAccount(service.futuresOpenOrders, "A", {order("a1", 200), order("a2", 400)});
  EXPECT_EQ(column(service.futuresOpenOrders, "orderId"), (QStringList{"a2", "b1", "a1", "b2"}));
  EXPECT_EQ(notifications[&service.futuresOpenOrders], 2);

  // An empty account key would have wiped every account: nothing changes.
  service.replaceByAccount(service.futuresOpenOrders, "", {order("x", 900, "")});
  EXPECT_EQ(column(service.futuresOpenOrders, "orderId"), (QStringList{"a2", "b1", "a1", "b2"}));
  EXPECT_EQ(notifications[&service.futuresOpenOrders], 2);
  EXPECT_EQ(diagnostics.count("[OrderService][replace-refused] reason=empty-account-key rows=1"), 1);
}

TEST_F(OrderServiceListsTest, OtherAccountsRowsLeftOutOfOrderByAnotherWriterAreSortedWithTheReplacement) {
  service.futuresOpenOrders.assign({order("b1", 100, "B"), order("b2", 300, "B"), order("a0", 50)});
  service.replaceByAccount(service.futuresOpenOrders, "A", {order("a1", 200), order("a2", 300)});
  EXPECT_EQ(column(service.futuresOpenOrders, "orderId"), (QStringList{"b2", "a2", "a1", "b1"}));
}

// A replacement shares the rows it stores and an upsert copies only the row
// it merges, however many rows the account lists.
TEST_F(OrderServiceListsTest, AReplacementCopiesNoRowAndAnUpsertCopiesTheSameForAnyListSize) {
  std::vector<std::uint64_t> upsertCopies;
  for (const int size : {10, 200}) {
    OrderService fresh;
    fresh.replaceByAccount(fresh.futuresOpenOrders, "B", {order("b", 1, "B")});
    ValueList rows;
    for (int i = 0; i < size; ++i) rows.push_back(order(QByteArray::number(i).constData(), 100 + i));
    const std::uint64_t beforeReplace = detail::containerCopies();
    fresh.replaceByAccount(fresh.futuresOpenOrders, "A", rows);
    EXPECT_EQ(detail::containerCopies() - beforeReplace, 0u) << size;
    const std::uint64_t beforeUpsert = detail::containerCopies();
    fresh.wsUpsertOrderByAccount(fresh.futuresOpenOrders, "A", order("3", 900));
    upsertCopies.push_back(detail::containerCopies() - beforeUpsert);
    ASSERT_EQ(fresh.futuresOpenOrders.size(), size_t(size) + 1);
    EXPECT_EQ(fresh.futuresOpenOrders.at(0).value("time"), Value(900)) << size;
  }
  EXPECT_EQ(upsertCopies[0], upsertCopies[1]);
}

TEST_F(OrderServiceListsTest, BadRowsAreSkippedWithoutTouchingAnotherAccount) {
  service.replaceByAccount(service.spotOpenOrders, "B", {order("b1", 5, "B")});
  service.replaceByAccount(service.spotOpenOrders, "A",
                           {Value(), Value("not a row"), Value(ValueList{}),
                            row({{"orderId", 7}, {"time", "not a time"}, {"qty", "1,5"}, {"platform", 3}}),
                            row({{"accountKey", "A"}})});
  EXPECT_EQ(column(service.spotOpenOrders, "accountKey"), (QStringList{"B", "A", "A"}));
  service.replaceByAccount(service.spotOpenOrders, "A", {});
  EXPECT_EQ(column(service.spotOpenOrders, "orderId"), (QStringList{"b1"}));
  service.wsUpsertOrderByAccount(service.spotOpenOrders, "A", Value("not a row"));
  service.wsRemoveOrderByAccount(service.spotOpenOrders, "A", Value());
  EXPECT_EQ(service.spotOpenOrders.size(), 1u);
}

TEST_F(OrderServiceListsTest, ALocallyCancelledOrderStaysOutOfSnapshotsForTwelveSeconds) {
  const struct {
    const char* name;
    qint64 after;
    bool resubmit;
    bool listed;
  } cases[] = {
      {"5 s after the cancel", 5'000, false, false},
      {"12 s after", 12'000, false, false},
      {"13 s after", 13'000, false, true},
      {"a trade-line resubmit row", 5'000, true, true},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    Value cancelled = order("7", now());
    fresh.rememberRecentLocalOpenOrderCancel("A", cancelled);
    time->advance(c.after);
    if (c.resubmit) cancelled.insert("__preserveDuringTradeLineResubmit", true);
    fresh.replaceByAccount(fresh.spotOpenOrders, "A", {cancelled, order("8", now())});
    EXPECT_EQ(column(fresh.spotOpenOrders, "orderId").contains("7"), c.listed) << c.name;
    EXPECT_EQ(fresh.spotOpenOrders.size(), c.listed ? 2u : 1u) << c.name;
  }
}

TEST_F(OrderServiceListsTest, RecentLocalFuturesRowsSurviveSnapshotsThatLackThemForTwentySeconds) {
  Value optimistic = order("local-1", now());
  optimistic.insert("__localOptimisticSubmit", true);
  optimistic.insert("__localOptimisticSubmitAt", now());
  Value modifying = row({{"platform", "Binance"}, {"symbol", "ETHUSDT"}, {"side", "SELL"}, {"type", "LIMIT"},
                         {"qty", "2"}, {"price", 3000}, {"isPendingModify", true}, {"accountKey", "A"}, {"time", now()}});
  service.replaceByAccount(service.futuresOpenOrders, "A", {optimistic, modifying});

  // The exchange lists the order being modified under its own id already.
  const Value listed = row({{"platform", "Binance"}, {"symbol", "ETHUSDT"}, {"orderId", "55"}, {"side", "SELL"},
                            {"type", "LIMIT"}, {"qty", 2.0}, {"price", "3000.000001"}, {"accountKey", "A"}});
  time->advance(10'000);
  service.replaceByAccount(service.futuresOpenOrders, "A", {listed});
  EXPECT_EQ(column(service.futuresOpenOrders, "orderId"), (QStringList{"local-1", "55"}));
  EXPECT_EQ(diagnostics.count("[OrderService][open-orders-keep-system] accountKey=A preserved=1 incoming=1"), 1);

  time->advance(11'000);
  service.replaceByAccount(service.futuresOpenOrders, "A", {listed});
  EXPECT_EQ(column(service.futuresOpenOrders, "orderId"), (QStringList{"55"}));
}

TEST_F(OrderServiceListsTest, AnEmptySpotSnapshotKeepsARecentBinanceOrderListOnly) {
  const struct {
    const char* name;
    qint64 age;
    const char* platform;
    size_t kept;
  } cases[] = {
      {"an order list made 5 s ago", 5'000, "Binance", 1},
      {"one made 25 s ago", 25'000, "Binance", 0},
      {"another exchange's", 5'000, "OKX", 0},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    const qint64 madeAt = now();
    fresh.replaceByAccount(fresh.spotOpenOrders, "A",
                           {row({{"platform", c.platform}, {"symbol", "BTCUSDT"}, {"orderListId", 12},
                                 {"__localOptimisticSubmit", true}, {"__localOptimisticSubmitAt", madeAt},
                                 {"accountKey", "A"}})});
    time->advance(c.age);
    fresh.replaceByAccount(fresh.spotOpenOrders, "A", {});
    EXPECT_EQ(fresh.spotOpenOrders.size(), c.kept) << c.name;
  }
}

TEST_F(OrderServiceListsTest, WithinTwelveSecondsOfAPushASnapshotAddsAndRefreshesButRemovesNothing) {
  Value pushed = order("1", now());
  pushed.insert("__localOptimisticSubmit", true);
  pushed.insert("stopPrice", 95);
  service.replaceByAccount(service.spotOpenOrders, "A", {pushed, order("2", now())});
  Value refreshed = order("1", now());
  refreshed.insert("price", 101);
  refreshed.insert("stopPrice", "0");
  service.mergeRecentWsOpenOrdersByAccount(service.spotOpenOrders, "A", {refreshed, order("3", now())});
  EXPECT_EQ(column(service.spotOpenOrders, "orderId"), (QStringList{"1", "2", "3"}));
  const Value merged = service.spotOpenOrders.at(0);
  EXPECT_EQ(merged.value("price"), Value(101));
  EXPECT_EQ(merged.value("stopPrice"), Value(95.0));
  EXPECT_FALSE(merged.contains("__localOptimisticSubmit"));
}

// Pushes bring an order list's orders one by one; the refresh then brings
// the list as one row holding them. The pushed legs go, the rest stay.
TEST_F(OrderServiceListsTest, AListRowOfTheSnapshotTakesThePlaceOfItsLegsPushedAsRowsOfTheirOwn) {
  service.replaceByAccount(service.spotOpenOrders, "A",
                           {order("1000", now()), order("1001", now()), order("1002", now()), order("7", now())});
  Value list = order("1000", now());
  list.insert("groupKey", "binance:spot:list:1");
  list.insert("groupedOrders", ValueList{order("1000", now()), order("1001", now()), order("1002", now())});
  service.mergeRecentWsOpenOrdersByAccount(service.spotOpenOrders, "A", {list});
  EXPECT_EQ(column(service.spotOpenOrders, "orderId"), (QStringList{"1000", "7"}));
  EXPECT_TRUE(service.spotOpenOrders.at(0).get("groupedOrders").isList());
}

TEST_F(OrderServiceListsTest, APushedPositionSnapshotStampsThePushAndAnnouncesTheRowsStored) {
  service.wsReplaceByAccount(service.futuresPositions, "A",
                             {row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"qty", 1}, {"accountKey", "A"}}),
                              row({{"platform", "Binance"}, {"symbol", "ETHUSDT"}, {"qty", 2}, {"accountKey", "A"}})});
  EXPECT_EQ(service.latestWsPositionUpdateAt("A"), now());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, OrderServiceRuntimeEventKind::positionUpdate);
  EXPECT_EQ(events[0].marketType, OrderMarketType::futures);

  // A snapshot row that the pipeline drops is not announced.
  events.clear();
  service.rememberRecentLocalOpenOrderCancel("A", order("7", now()));
  service.wsReplaceByAccount(service.spotOpenOrders, "A", {order("7", now()), order("8", now())});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, OrderServiceRuntimeEventKind::orderSnapshot);
  EXPECT_EQ(events[0].marketType, OrderMarketType::spot);
  EXPECT_EQ(events[0].payload.value("orderId"), Value("8"));

  events.clear();
  service.wsReplaceByAccount(service.futuresHistoryPositions, "A", {order("9", now())});
  EXPECT_TRUE(events.empty());
}

TEST_F(OrderServiceListsTest, AReplacementCollapsesEachExchangesDuplicates) {
  const Value okxA = row({{"platform", "OKX"}, {"symbol", "BTC-USDT-SWAP"}, {"ordId", "1"}, {"accountKey", "A"}});
  const Value okxB = row({{"platform", "OKX"}, {"symbol", "BTC-USDT-SWAP"}, {"orderId", "1"}, {"accountKey", "A"}});
  const Value htxRest = row({{"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"clientOrderId", "c"}, {"qty", 1}, {"accountKey", "A"}});
  const Value htxPush = row({{"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"orderId", "9"}, {"qty", 1}, {"accountKey", "A"}});
  const Value tpRest = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"type", "TAKE_PROFIT"}, {"clientOrderId", "tp"},
                            {"orderId", "3"}, {"accountKey", "A"}});
  const Value tpLocal = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"type", "TAKE_PROFIT"}, {"clientOrderId", "tp"},
                             {"__localOptimisticSubmit", true}, {"accountKey", "A"}});
  const struct {
    const char* name;
    bool spot;
    ValueList rows;
    size_t kept;
  } cases[] = {
      {"OKX ordId and orderId", false, {okxA, okxB}, 1},
      {"HTX rows by weak signature", false, {htxRest, htxPush}, 1},
      {"a Binance spot take profit and its local row", true, {tpRest, tpLocal}, 1},
      {"different Binance orders", false, {order("1", 1), order("2", 1)}, 2},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    ObservableList<Value>& list = c.spot ? fresh.spotOpenOrders : fresh.futuresOpenOrders;
    fresh.replaceByAccount(list, "A", c.rows);
    EXPECT_EQ(list.size(), c.kept) << c.name;
  }
}

TEST_F(OrderServiceListsTest, APushedHtxRowWithoutTheClientIdUpdatesTheRestRow) {
  service.replaceByAccount(service.futuresOpenOrders, "A",
                           {row({{"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"clientOrderId", "c"}, {"qty", 1},
                                 {"price", 100}, {"accountKey", "A"}})});
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "A",
                                 row({{"platform", "HTX"}, {"symbol", "BTC-USDT"}, {"orderId", "9"}, {"qty", 1},
                                      {"price", 100}, {"status", "PARTIALLY_FILLED"}, {"accountKey", "A"}}));
  ASSERT_EQ(service.futuresOpenOrders.size(), 1u);
  EXPECT_EQ(service.futuresOpenOrders.at(0).value("clientOrderId"), Value("c"));
  EXPECT_EQ(service.futuresOpenOrders.at(0).value("status"), Value("PARTIALLY_FILLED"));
}

TEST_F(OrderServiceListsTest, UpsertsMergeIntoTheirOrderAndARemovalHoldsOffItsEcho) {
  const struct {
    const char* name;
    std::function<void(OrderService&)> act;
    QStringList ids;
    std::vector<OrderServiceRuntimeEventKind> kinds;
  } cases[] = {
      {"an upsert of a new order appends it",
       [this](OrderService& s) { s.wsUpsertOrderByAccount(s.futuresOpenOrders, "A", order("2", now())); },
       {"1", "2"}, {OrderServiceRuntimeEventKind::orderUpdate}},
      {"an upsert with padded ids merges into the order",
       [this](OrderService& s) {
         Value again = order(" 1 ", now());
         again.insert("symbol", " btcusdt");
         s.wsUpsertOrderByAccount(s.futuresOpenOrders, "A", again);
       },
       {" 1 "}, {OrderServiceRuntimeEventKind::orderUpdate}},
      {"a removal removes and announces",
       [this](OrderService& s) { s.wsRemoveOrderByAccount(s.futuresOpenOrders, "A", order("1", now())); }, {},
       {OrderServiceRuntimeEventKind::orderRemoved}},
      {"the removed order's late upsert is ignored",
       [this](OrderService& s) {
         s.wsRemoveOrderByAccount(s.futuresOpenOrders, "A", order("1", now()));
         s.wsUpsertOrderByAccount(s.futuresOpenOrders, "A", order("1", now()));
       },
       {}, {OrderServiceRuntimeEventKind::orderRemoved}},
      {"removing an unknown order changes nothing",
       [this](OrderService& s) { s.wsRemoveOrderByAccount(s.futuresOpenOrders, "A", order("9", now())); }, {"1"}, {}},
      {"an empty account key is refused",
       [this](OrderService& s) { s.wsUpsertOrderByAccount(s.futuresOpenOrders, "", order("2", now(), "")); }, {"1"}, {}},
  };
  for (const auto& c : cases) {
    OrderService fresh;
    std::vector<OrderServiceRuntimeEventKind> kinds;
    Lifetime scope;
    fresh.runtimeEventStream().listen([&](const OrderServiceRuntimeEvent& e) { kinds.push_back(e.kind); }, scope);
    fresh.replaceByAccount(fresh.futuresOpenOrders, "A", {order("1", now())});
    c.act(fresh);
    EXPECT_EQ(column(fresh.futuresOpenOrders, "orderId"), c.ids) << c.name;
    EXPECT_EQ(kinds, c.kinds) << c.name;
  }
}

TEST_F(OrderServiceListsTest, AnOptimisticSpotSubmitIsShownAtOnceEvenRightAfterACancelOfTheSameId) {
  const Value placed = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"clientOrderId", "c1"}, {"side", "BUY"},
                            {"type", "LIMIT"}, {"time", now()}});
  service.rememberRecentLocalOpenOrderCancel("A", placed);
  service.registerOptimisticSpotOpenOrderSubmit("A", placed);
  service.registerOptimisticSpotOpenOrderSubmit(" ", placed);
  ASSERT_EQ(service.spotOpenOrders.size(), 1u);
  EXPECT_EQ(service.spotOpenOrders.at(0).value("accountKey"), Value("A"));
  EXPECT_FALSE(placed.contains("accountKey"));
  EXPECT_EQ(service.latestWsOpenOrderUpdateAt("A"), now());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, OrderServiceRuntimeEventKind::orderUpdate);
}

}  // namespace
}  // namespace kw
