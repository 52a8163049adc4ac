/*
 * Proves that applying a stream record to OrderService does the same as calling the writer it
 * stands for. Two services share the same fake exchanges: reference is driven by direct calls,
 * service by records passed to apply, and afterwards their lists, events and fetch counts are
 * compared. The direct calls run and settle first, because the fetch counters are cumulative and
 * the second run has to be measured against the first.
 */
#include "services/order/order_lists_fixture.h"

#include "common/values/app_constants.h"

#include <functional>

namespace kw {
namespace {

using test::row;

class OrderStreamUpdatesTest : public test::OrderListsFixture {
 protected:
  // The account row's id 1 is what the key "id:1" used below refers to. The listener is tied to
  // the fixture's lifetime and gathers the reference's events apart from those of the service
  // under test.
  OrderStreamUpdatesTest() {
    AppConstants::apiAccount().assign({row({{"id", 1}, {"platform", "HTX"}, {"status", "1"}})});
    reference.runtimeEventStream().listen([this](const OrderServiceRuntimeEvent& e) { referenceEvents.push_back(e); },
                                          lifetime);
  }
  ~OrderStreamUpdatesTest() override {
    // Closed before the accounts are cleared, so the reference ends its work while its account
    // still exists.
    reference.onClose();
    AppConstants::apiAccount().clear();
  }
  // "HTX.openOrders" -> fetches of that list so far, printable on a failure.
  std::map<std::string, int> fetches() const {
    std::map<std::string, int> out;
    for (const auto& [name, fake] : exchanges)
      for (const auto& [list, count] : fake->calls) out[(name + u'.' + list).toStdString()] += count;
    return out;
  }

  // Written through the writers the records stand for.
  OrderService reference;
  std::vector<OrderServiceRuntimeEvent> referenceEvents;
};

// A push's records, applied in order, leave every list, announcement and
// fetch as the writers they name leave them.
TEST_F(OrderStreamUpdatesTest, RecordsWriteWhatTheWritersTheyNameWrite) {
  const QString key = QStringLiteral("id:1");
  // A SELL take profit at 71000 faces the LONG position below, which gives the TP/SL sync steps an
  // order and a position to bring together.
  const auto order = [](const char* id, const char* status) {
    return row({{"platform", "HTX"},
                {"accountKey", "id:1"},
                {"symbol", "BTCUSDT"},
                {"orderId", id},
                {"side", "SELL"},
                {"type", "TAKE_PROFIT"},
                {"stopPrice", 71000},
                {"status", status},
                {"time", 1000}});
  };
  const Value open = order("11", "NEW");
  const Value spot = order("12", "NEW");
  const Value filled = order("12", "FILLED");
  const Value position = row({{"platform", "HTX"},
                              {"accountKey", "id:1"},
                              {"symbol", "BTCUSDT"},
                              {"positionSide", "LONG"},
                              {"side", "BUY"},
                              {"qty", "0.5"},
                              {"time", 900}});
  const Value trade = row({{"platform", "HTX"}, {"symbol", "BTCUSDT"}, {"tradeId", "t1"}, {"orderId", "12"}});
  // Pairs a record with the direct call expected to have the same effect; a new record kind is
  // covered by adding one entry.
  struct Step {
    OrderStreamUpdate record;
    std::function<void(OrderService&)> writer;
  };
  // The order matters. The position is stored before the TP/SL syncs that work on it, and spot
  // order 12 is first added as open, then removed, then put into history as filled.
  const Step steps[] = {
      {UpsertOrderRow{OrderRowList::futuresOpenOrders, key, open},
       [&](OrderService& s) { s.wsUpsertOrderByAccount(s.futuresOpenOrders, key, open); }},
      {ReplaceAccountRows{OrderRowList::futuresPositions, key, {position}},
       [&](OrderService& s) { s.wsReplaceByAccount(s.futuresPositions, key, {position}); }},
      {MarkPositionUpdated{key}, [&](OrderService& s) { s.wsMarkPositionUpdated(key); }},
      {SyncPositionsTpSl{key, true}, [&](OrderService& s) { s.wsSyncPositionsTpSl(key, true); }},
      {SyncPositionsTpSlForOrders{key, {open}}, [&](OrderService& s) { s.wsSyncPositionsTpSlForOrders(key, {open}); }},
      {UpsertOptimisticSpotOpenOrder{key, spot},
       [&](OrderService& s) { s.registerOptimisticSpotOpenOrderSubmit(key, spot); }},
      {RemoveOrderRow{OrderRowList::spotOpenOrders, key, filled},
       [&](OrderService& s) { s.wsRemoveOrderByAccount(s.spotOpenOrders, key, filled); }},
      {UpsertOrderRow{OrderRowList::spotHistoryOrders, key, filled},
       [&](OrderService& s) { s.wsUpsertOrderByAccount(s.spotHistoryOrders, key, filled); }},
      {UpsertTradeRow{key, trade}, [&](OrderService& s) { s.wsUpsertTradeByAccount(key, trade); }},
      {ReplaceAccountRows{OrderRowList::futuresHistoryPositions, key, {position}},
       [&](OrderService& s) { s.wsReplaceByAccount(s.futuresHistoryPositions, key, {position}); }},
      {ScheduleFuturesOpenOrdersRefresh{key, true},
       [&](OrderService& s) { s.wsScheduleFuturesOpenOrdersRefresh(key, true); }},
      {ScheduleFuturesSnapshotRefresh{key, true},
       [&](OrderService& s) { s.wsScheduleFuturesSnapshotRefresh(key, true); }},
      {ScheduleFuturesPositionFastRefresh{key, true},
       [&](OrderService& s) { s.scheduleFuturesPositionFastRefresh(key, true); }},
  };

  for (const Step& step : steps) step.writer(reference);
  // Scheduled refreshes have to run out here, or their fetches would be counted after the snapshot
  // and blamed on the records.
  settle();
  const std::map<std::string, int> referenceFetches = fetches();
  // With no fetch at all the doubling check at the end would compare nothing with nothing and
  // still pass.
  ASSERT_FALSE(referenceFetches.empty());
  for (const Step& step : steps) service.apply(step.record);
  settle();

  for (const OrderRowList list :
       {OrderRowList::spotOpenOrders, OrderRowList::spotHistoryOrders, OrderRowList::spotHistoryTrades,
        OrderRowList::futuresPositions, OrderRowList::futuresOpenOrders, OrderRowList::futuresHistoryOrders,
        OrderRowList::futuresHistoryPositions}) {
    SCOPED_TRACE(static_cast<int>(list));
    EXPECT_EQ(service.rowsOf(list), reference.listOf(list).items());
  }
  // Equal lists could both be empty; this shows that at least the trade really was written.
  EXPECT_FALSE(service.rowsOf(OrderRowList::spotHistoryTrades).empty());
  // The vectors are compared whole, so the number, order and content of the announcements must
  // agree.
  EXPECT_EQ(events, referenceEvents);
  std::map<std::string, int> doubled;
  for (const auto& [name, count] : referenceFetches) doubled[name] = 2 * count;
  // The fakes counted both runs, so a list fetched twice by the writers must now stand at four.
  EXPECT_EQ(fetches(), doubled);
}

}  // namespace
}  // namespace kw
