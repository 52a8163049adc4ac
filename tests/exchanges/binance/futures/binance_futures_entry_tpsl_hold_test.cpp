/*
 * Exercises how the order service holds the take profit and stop loss prices of a Binance futures
 * entry until that entry fills. A registered record is matched to its entry order by id or group,
 * decorates the listed row with the pending prices, and later turns into closing leg orders. One
 * group of tests looks at matching, decoration and expiry; another feeds fill, algo and position
 * events through a recording adapter and looks at what is submitted. A leg needs two signals in
 * order: the main order's fill or trigger, then a position that grows on the same symbol and side.
 * Time is moved by hand, so ages are exact to the millisecond.
 */
#include "services/order/cues/order_cues_fixture.h"
#include "exchanges/binance/futures/binance_futures_entry_tpsl_hold.h"

#include "services/platform/order_platform_adapter.h"

#include <functional>

namespace kw {
namespace {

using test::row;

// No main order id is set here, so a match has to come from the group id unless the test adds an
// id. A price of 0 means that leg is absent: record("g1", 70000, 0) has a take profit alone.
PendingBinanceFuturesTriggeredTpSl record(const char* groupId, double tp, double sl) {
  PendingBinanceFuturesTriggeredTpSl r;
  r.accountKey = QStringLiteral("id:1");
  r.symbol = QStringLiteral("BTCUSDT");
  r.groupId = QString::fromLatin1(groupId);
  r.takeProfitPrice = tp;
  r.stopLossPrice = sl;
  return r;
}

// Tests that work on records and rows, with no leg submitted. Records registered under "id:1" are
// read back through key, so both must name the same account.
class OrderServicePendingTpSlTest : public test::OrderCuesFixture {
 protected:
  const QString key = keyOf("BINANCE");
  static Value entry(std::initializer_list<std::pair<QString, Value>> extra) {
    // The extras are inserted after the defaults, so an extra with the same name replaces the
    // default: {"symbol", "ETHUSDT"} turns the BTCUSDT row into one for another symbol.
    Value out = row({{"platform", "BINANCE"}, {"symbol", "BTCUSDT"}, {"side", "BUY"}, {"type", "STOP_MARKET"},
                     {"stopPrice", 60000}, {"time", 1}});
    for (const auto& [k, v] : extra) out.insert(k, v);
    return out;
  }
  // Whether each row of the list is marked as showing pending legs.
  static std::vector<bool> pendingMarks(const ObservableList<Value>& list) {
    std::vector<bool> out;
    // A missing field and a false one both come out as false here, so this helper cannot tell an
    // undecorated row from one marked false.
    for (const Value& r : list.items()) out.push_back(r.value("pendingAttachTpSl") == Value(true));
    return out;
  }
};

TEST(PendingBinanceFuturesTriggeredTpSlTest, AnyTrimmedIdOfTheEntryOrderMatchesAnyKindOfGivenId) {
  PendingBinanceFuturesTriggeredTpSl r = record("g1", 1, 0);
  // The spaces are deliberate: the stored id has to be trimmed as well as the given one before
  // "777" can match it.
  r.mainAlgoId = QStringLiteral(" 777 ");
  r.mainClientOrderId = QStringLiteral("g1_main");
  // The columns follow the argument order of matchesMainOrder. In the last case " " trims to an
  // empty id, which must not count as equal to mainClientAlgoId, an id this record leaves unset.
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
  // The 555 row names no group of its own, so g2 can be found there through this algo id and
  // nothing else.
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
  // The order of these two registrations matters: the row carrying both algo id 555 and g1_main
  // matches both records, and the one registered first, g1, must win.
  service.registerPendingBinanceFuturesTriggeredTpSl(record("g1", 70000, 50000));
  service.registerPendingBinanceFuturesTriggeredTpSl(withIds);
  PendingBinanceFuturesTriggeredTpSl other = record("g3", 1, 1);
  other.accountKey = keyOf("OKX");
  service.registerPendingBinanceFuturesTriggeredTpSl(other);
  for (const auto& c : cases) {
    // Rows go in one at a time, so no case can lean on the decoration of another row.
    const ValueList out = service.decoratePendingBinanceTriggeredTpSlOpenOrders(key, {c.row});
    ASSERT_EQ(out.size(), 1u);
    const Value& shown = out.front();
    EXPECT_EQ(OrderRows::resolveOrderGroupKey(shown), QString::fromLatin1(c.groupKey)) << c.name;
    EXPECT_EQ(shown.value("takeProfitPrice").toDouble(), c.tp) << c.name;
    // The second take profit field is filled when the row had no price of its own. A plain g1 row
    // gets 70000 in both fields, while the row that reports 71000 keeps it and has no tpTriggerPx,
    // which reads as 0.
    EXPECT_EQ(shown.value("tpTriggerPx").toDouble(), c.row.value("takeProfitPrice").isNull() ? c.tp : 0.0) << c.name;
    EXPECT_EQ(shown.value("sl").toDouble(), c.sl) << c.name;
    EXPECT_EQ(shown.value("slTriggerPx").toDouble(), c.sl) << c.name;
    // isBool is stricter than a comparison with true: an undecorated row must lack the mark
    // altogether, not carry it as false.
    EXPECT_EQ(shown.value("pendingAttachTpSl").isBool(), c.pending) << c.name;
    EXPECT_FALSE(c.row.contains("pendingAttachTpSl")) << c.name << ": the input row stays as it was";
  }
  // The account key passed in selects the records. Under "id:9" even a row that names group g1
  // outright stays bare.
  EXPECT_TRUE(service.decoratePendingBinanceTriggeredTpSlOpenOrders("id:9", {entry({{"groupKey", "g1"}})})
                  .front()
                  .value("pendingAttachTpSl")
                  .isNull());
}

TEST_F(OrderServicePendingTpSlTest, ARecordPatchesTheListedEntryOrderAndLaterSnapshotsKeepShowingIt) {
  // The row is listed before the record exists, which accounts for the first notification; the
  // second has to come from the registration patching that row.
  service.replaceByAccount(service.futuresOpenOrders, key, {entry({{"clientAlgoId", "g1_main"}})});
  // The spot row carries the same main client id, so what keeps it bare is the list it sits in,
  // not a failed match.
  service.replaceByAccount(service.spotOpenOrders, key, {entry({{"clientOrderId", "g1_main"}})});
  ASSERT_EQ(notifications[&service.futuresOpenOrders], 1);

  // The padded group id must be stored trimmed, or g1_main would not match it and the registration
  // further down would add a second record instead of replacing this one.
  service.registerPendingBinanceFuturesTriggeredTpSl(record(" g1 ", 70000, 0));
  EXPECT_EQ(notifications[&service.futuresOpenOrders], 2);
  EXPECT_EQ(column(service.futuresOpenOrders, "takeProfitPrice"), QStringList{"70000"});
  EXPECT_EQ(diagnostics.count("[Binance][trigger-tpsl][register] accountKey=" + key + " symbol=BTCUSDT groupId=g1"), 1);
  // The same group registered again replaces the record; the row already
  // shows it, so nothing is written.
  service.registerPendingBinanceFuturesTriggeredTpSl(record("g1", 70000, 0));
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl(key).size(), 1u);
  EXPECT_EQ(notifications[&service.futuresOpenOrders], 2);

  // A snapshot replaces the patched row with a bare one from the exchange, so the prices must be
  // put on again while the list is being replaced.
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
  // The count is still the one g1 record, so no refused registration was added to this account or
  // pushed the valid record out.
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl(key).size(), 1u);
}

TEST_F(OrderServicePendingTpSlTest, AnEntryOrderNotListedYetIsFetched) {
  // listed says whether the entry's row is there before registration; refreshFlag is the second
  // argument of the registration. A fetch is expected when the row is missing and the flag is set.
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
    // A new service per case leaves no record or row from the case before. The imitated exchange
    // is shared between cases, so its call counts are cleared separately.
    OrderService fresh;
    exchange("Binance").calls.clear();
    if (c.listed) fresh.replaceByAccount(fresh.futuresOpenOrders, key, {entry({{"clientAlgoId", "g1_main"}})});
    fresh.registerPendingBinanceFuturesTriggeredTpSl(record("g1", 70000, 0), c.refreshFlag);
    // The fetch runs as started work, so it has to finish before counting; otherwise the zeros
    // below would prove nothing.
    settle();
    EXPECT_EQ(exchange("Binance").calls["openOrders"], c.fetches) << c.name;
    // Finding the entry's row needs the open orders alone, so positions must not be fetched along
    // with them.
    EXPECT_EQ(exchange("Binance").calls["positions"], 0) << c.name;
  }
}

TEST_F(OrderServicePendingTpSlTest, RecordsLastTwentyFourHours) {
  service.registerPendingBinanceFuturesTriggeredTpSl(record("g1", 70000, 0));
  PendingBinanceFuturesTriggeredTpSl sameAlgo = record("g2", 0, 50000);
  // This id is shared by g2 and the later g3, which makes the second registration a replacement
  // although the group ids differ.
  sameAlgo.mainClientAlgoId = QStringLiteral("c1");
  service.registerPendingBinanceFuturesTriggeredTpSl(sameAlgo);
  // record() sets no trigger price type, so "latest" is the value a registration ends up with when
  // the caller names none.
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl(key).front().triggerPriceType, QStringLiteral("latest"));
  // The clock now stands at one hour. g1 dates from 0 and g3 will date from 3,600,000 ms, so the
  // two expire an hour apart.
  advance(3'600'000);
  sameAlgo.groupId = QStringLiteral("g3");
  service.registerPendingBinanceFuturesTriggeredTpSl(sameAlgo);  // replaces g2 by its main client algo id
  QStringList groups;
  for (const auto& r : service.pendingBinanceFuturesTriggeredTpSl(key)) groups << r.groupId;
  EXPECT_EQ(groups, (QStringList{"g1", "g3"}));

  // This brings the clock to 86,400,000 ms, which makes g1 exactly a day old and g3 23 hours old.
  advance(86'400'000 - 3'600'000);
  service.cleanupExpiredPendingBinanceFuturesTriggeredTpSl(key);
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl(key).size(), 2u) << "exactly 24 h old stays";
  // At 86,400,001 ms g1 is past the limit and goes, while g3 is 82,800,001 ms old and stays.
  advance(1);
  service.cleanupExpiredPendingBinanceFuturesTriggeredTpSl(key);
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl(key).size(), 1u);
  // Another hour makes g3 86,400,001 ms old, one millisecond over, so the list becomes empty.
  advance(3'600'000);
  service.cleanupExpiredPendingBinanceFuturesTriggeredTpSl(key);
  EXPECT_TRUE(service.pendingBinanceFuturesTriggeredTpSl(key).empty());
  // The row still names g1_main, but with the record expired a new snapshot must no longer show
  // pending legs.
  service.replaceByAccount(service.futuresOpenOrders, key, {entry({{"clientAlgoId", "g1_main"}})});
  EXPECT_EQ(pendingMarks(service.futuresOpenOrders), std::vector<bool>{false});
}

// Stands in for the sound output and counts error cues, so a test can tell that a failed leg was
// signalled.
class CountingAudio : public AudioService {
 public:
  void playError() override { ++errors; }
  int errors = 0;
};

// Records the legs that reach Binance futures; a stop-loss or take-profit
// leg fails when told.
class LegAdapter : public OrderPlatformAdapter {
 public:
  QString platform() const override { return QStringLiteral("Binance"); }
  QCoro::Task<OrderResult> submitOrder(OrderAccount, OrderRequest request) override {
    // The request is recorded before the outcome is decided, so a rejected leg still shows up in
    // requests and legs().
    requests.push_back(request);
    const QString id = request.extra.value(QStringLiteral("clientAlgoId")).toString();
    if (failing.contains(id)) co_return OrderResult::fail(QStringLiteral("rejected"), QStringLiteral("Binance"), QStringLiteral("-2021"));
    co_return OrderResult::ok(QStringLiteral("Binance"), std::nullopt, id);
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value, TradePlatformService&) override { co_return Value(); }
  // Lists the client algo ids in the order of submission, so comparing with {"g1_tp", "g1_sl"}
  // checks the sequence as well as the set.
  QStringList legs() const {
    QStringList out;
    for (const OrderRequest& r : requests) out.push_back(r.extra.value(QStringLiteral("clientAlgoId")).toString());
    return out;
  }
  std::vector<OrderRequest> requests;
  // Client algo ids to reject, such as "g2_tp". While it is empty, submissions succeed.
  QStringList failing;
};

// Drives the path from a registered record to submitted legs, with LegAdapter in the place of the
// exchange adapter.
class OrderPendingBinanceTpSlTest : public test::OrderListsFixture {
 public:
  // The case table's steps drive the fixture.
  using OrderListsFixture::service;
  OrderPendingBinanceTpSlTest() {
    auto recording = std::make_unique<CountingAudio>();
    // The raw pointer is taken before ownership moves to the registry. It stays valid until the
    // destructor resets the registry.
    audio = recording.get();
    ServiceRegistry::instance().put<AudioService>(std::move(recording));
    AppConstants::apiAccount().assign({row({{"id", 1}, {"platform", "Binance"}, {"apiKey", test::kListsApiKey},
                                            {"apiSecret", test::kListsSecret}})});
    service.registerAdapter(adapter, OrderMarketType::futures);
  }
  ~OrderPendingBinanceTpSlTest() override {
    // The account list and the service registry outlive the fixture, so they are emptied here to
    // keep this account and the counting audio out of later tests.
    AppConstants::apiAccount().clear();
    ServiceRegistry::instance().reset();
  }
  // Builds a buy record whose main order is known by its client id, such as "g1_main" for group
  // g1. A missing price becomes 0, and the symbol is given as "btc-usdt" so that registration has
  // to bring it to the exchange's form.
  static PendingBinanceFuturesTriggeredTpSl entry(const char* group, std::optional<double> tp, std::optional<double> sl) {
    PendingBinanceFuturesTriggeredTpSl r;
    r.accountKey = QStringLiteral("id:1");
    r.entrySide = OrderSide::buy;
    r.groupId = QString::fromLatin1(group);
    r.mainClientOrderId = QString::fromLatin1(group) + QStringLiteral("_main");
    r.stopLossPrice = sl.value_or(0.0);
    r.symbol = QStringLiteral("btc-usdt");
    r.takeProfitPrice = tp.value_or(0.0);
    return r;
  }
  // Registers without asking for a refresh of an unlisted entry order.
  void enroll(const PendingBinanceFuturesTriggeredTpSl& r) { service.registerPendingBinanceFuturesTriggeredTpSl(r, false); }
  // The mark price given here is expected back as the reference price of the submitted legs.
  static Value position(const char* qty, const char* side = "LONG", const char* symbol = "BTCUSDT") {
    return row({{"symbol", symbol}, {"positionSide", side}, {"qty", qty}, {"markPrice", "64000"}});
  }
  void push(const char* from, const char* to, const char* side = "LONG", const char* symbol = "BTCUSDT") {
    // An empty from means there was no earlier position and is passed as nullopt, whereas "0"
    // passes an earlier position of size zero. Growth from either one counts as an increase.
    const std::optional<Value> previous = QByteArray(from).isEmpty() ? std::nullopt : std::optional<Value>(position(from, side, symbol));
    service.wsHandleBinanceFuturesTriggeredTpSlPositionDelta("id:1", position(to, side, symbol), previous);
    settle();
  }
  void fill(const char* clientOrderId, const char* status = "FILLED") {
    // The row uses the short field names of the user stream's order event: c is the client order
    // id, X the status and i the order id.
    service.wsHandleBinanceFuturesTriggeredTpSlOrderUpdate("id:1", row({{"c", clientOrderId}, {"X", status}, {"i", 900}}));
  }
  size_t pending() const { return service.pendingBinanceFuturesTriggeredTpSl("id:1").size(); }

  std::shared_ptr<LegAdapter> adapter = std::make_shared<LegAdapter>();
  CountingAudio* audio = nullptr;
};

// The legs go out, TP then SL, only after their own main order filled or
// triggered and the position then grew.
TEST_F(OrderPendingBinanceTpSlTest, LegsFollowOnlyTheirOwnFilledMainOrder) {
  struct Case {
    const char* name;
    std::optional<double> tp;
    std::optional<double> sl;
    // The steps take the fixture as an argument because the table is static in shape and its
    // lambdas capture nothing.
    std::function<void(OrderPendingBinanceTpSlTest&)> steps;
    QStringList legs;
    // Records still held afterwards: 0 once the legs have gone out, 1 while the record is still
    // waiting for its fill or for the position to grow.
    size_t left;
  };
  using T = OrderPendingBinanceTpSlTest;
  // Taking the first case: the fill of g1_main marks the g1 record, then the position grows from
  // nothing to 0.01, so g1_tp and g1_sl go out and no record is left. The cases that send nothing
  // break one link of that chain, such as the status, the order, the side or the direction of the
  // change.
  const Case cases[] = {
      {"filled, then the position opens", 70000.0, 60000.0, [](T& t) { t.fill("g1_main"); t.push("", "0.01"); },
       {"g1_tp", "g1_sl"}, 0},
      {"a later increase sends nothing more", 70000.0, 60000.0,
       [](T& t) { t.fill("g1_main"); t.push("0", "0.01"); t.push("0.01", "0.02"); }, {"g1_tp", "g1_sl"}, 0},
      {"no fill reported", 70000.0, 60000.0, [](T& t) { t.push("", "0.01"); }, {}, 1},
      {"another order filled", 70000.0, 60000.0, [](T& t) { t.fill("other_main"); t.push("", "0.01"); }, {}, 1},
      {"main order only new", 70000.0, 60000.0, [](T& t) { t.fill("g1_main", "NEW"); t.push("", "0.01"); }, {}, 1},
      {"partial fill counts", 70000.0, 60000.0, [](T& t) { t.fill("g1_main", "PARTIALLY_FILLED"); t.push("", "0.01"); },
       {"g1_tp", "g1_sl"}, 0},
      {"stop loss only", std::nullopt, 60000.0, [](T& t) { t.fill("g1_main"); t.push("", "0.01"); }, {"g1_sl"}, 0},
      {"other side", 70000.0, 60000.0, [](T& t) { t.fill("g1_main"); t.push("", "0.01", "SHORT"); }, {}, 1},
      {"other symbol", 70000.0, 60000.0, [](T& t) { t.fill("g1_main"); t.push("", "0.01", "LONG", "ETHUSDT"); }, {}, 1},
      {"a decrease", 70000.0, 60000.0, [](T& t) { t.fill("g1_main"); t.push("0.02", "0.01"); }, {}, 1},
      {"conditional main triggered", 70000.0, 60000.0,
       [](T& t) {
         // A conditional main order reports through the algo event, where caid is the client algo
         // id and ai the id of the order it produced. TRIGGERED must open the way for the legs
         // just as a fill does.
         t.service.wsHandleBinanceFuturesTriggeredTpSlAlgoUpdate(
             "id:1", row({{"caid", "g1_main"}, {"aid", 77}, {"X", "TRIGGERED"}, {"ai", "5501"}}));
         t.push("", "0.01");
       },
       {"g1_tp", "g1_sl"}, 0},
      {"conditional main only accepted", 70000.0, 60000.0,
       [](T& t) {
         t.service.wsHandleBinanceFuturesTriggeredTpSlAlgoUpdate("id:1", row({{"caid", "g1_main"}, {"aid", 77}, {"X", "NEW"}}));
         t.push("", "0.01");
       },
       {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases that send no legs leave their g1 record behind, so it is dropped, and the recorded
    // requests are cleared, before the next case registers the same group.
    service.dropPendingBinanceFuturesTriggeredTpSl("id:1", "g1", {});
    adapter->requests.clear();
    enroll(entry("g1", c.tp, c.sl));
    c.steps(*this);
    EXPECT_EQ(adapter->legs(), c.legs);
    EXPECT_EQ(pending(), c.left);
  }
}

TEST_F(OrderPendingBinanceTpSlTest, EachLegClosesThePositionAtItsTrigger) {
  enroll(entry("g2", 70000.0, 60000.0));
  // The take profit is submitted first, so rejecting it shows that the stop loss does not depend
  // on its success.
  adapter->failing = {"g2_tp"};
  fill("g2_main");
  push("", "0.01");
  ASSERT_EQ(adapter->requests.size(), 2u);
  const double triggers[] = {70000.0, 60000.0};
  const char* types[] = {"TAKE_PROFIT_MARKET", "STOP_MARKET"};
  // Index 0 is the take profit and index 1 the stop loss, matching the order of the two arrays
  // above.
  for (size_t i = 0; i < 2; ++i) {
    const OrderRequest& r = adapter->requests[i];
    EXPECT_EQ(r.symbol, "BTCUSDT");
    EXPECT_EQ(r.side, OrderSide::sell);
    // Both legs share this order kind; what separates a take profit from a stop loss is
    // algoOrderType in the extras.
    EXPECT_EQ(r.type, OrderTypeKind::marketStopLoss);
    EXPECT_DOUBLE_EQ(r.quantity, 0.01);
    EXPECT_EQ(r.triggerPrice, triggers[i]);
    // This is the mark price from the position event, not a price from the record.
    EXPECT_EQ(r.referencePrice, 64000.0);
    EXPECT_EQ(r.mode, std::nullopt);
    EXPECT_EQ(r.extra.value("algoOrderType"), Value(types[i]));
    EXPECT_EQ(r.extra.value("closePosition"), Value(true));
    EXPECT_EQ(r.extra.value("positionSide"), Value("LONG"));
    EXPECT_EQ(r.extra.value("triggerPriceType"), Value("latest"));
  }
  // The failed take profit plays the error cue; the stop loss still went.
  EXPECT_EQ(audio->errors, 1);
  // The record is used up once its legs have been submitted, even though one of them failed, so a
  // later position increase finds nothing to send.
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(diagnostics.count("[Binance][trigger-tpsl][submit-result] accountKey=id:1 symbol=BTCUSDT groupId=g2 isTakeProfit=true success=false"), 1);
}

TEST_F(OrderPendingBinanceTpSlTest, AConditionalMainOrderThatDiesWithoutAnOrderDropsItsLegs) {
  struct Case {
    const char* status;
    const char* actualOrderId;
    size_t left;
  };
  // A cancel or expiry drops the record when ai is empty, because no real order came out of the
  // conditional one. With "5501" such an order exists and may still fill, so the record must stay;
  // TRIGGERED keeps it even without an id.
  const Case cases[] = {{"CANCELED", "", 0}, {"EXPIRED", "", 0}, {"CANCELED", "5501", 1}, {"TRIGGERED", "", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + "/" + c.actualOrderId);
    enroll(entry("g3", 70000.0, std::nullopt));
    service.wsHandleBinanceFuturesTriggeredTpSlAlgoUpdate(
        "id:1", row({{"caid", "g3_main"}, {"X", c.status}, {"ai", c.actualOrderId}}));
    EXPECT_EQ(pending(), c.left);
    service.dropPendingBinanceFuturesTriggeredTpSl("id:1", "g3", {});
  }
  // The first two cases drop the record through the event, and the last two leave it for the
  // manual drop. The manual drop is called four times but logged twice, so dropping a group that
  // is not held leaves no log line.
  EXPECT_EQ(diagnostics.count("[Binance][trigger-tpsl][drop] accountKey=id:1"), 2);
  EXPECT_EQ(diagnostics.count("[Binance][trigger-tpsl][drop-manual] accountKey=id:1 groupId=g3"), 2);
}

TEST_F(OrderPendingBinanceTpSlTest, RegistrationsReplaceTheirGroupAndExpireAfterADay) {
  enroll(entry("g4", 70000.0, std::nullopt));
  // The same group with a new price must replace the first record, so one record with 71000 is
  // left rather than two.
  enroll(entry("g4", 71000.0, std::nullopt));
  ASSERT_EQ(pending(), 1u);
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl("id:1")[0].takeProfitPrice, 71000.0);
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl("id:1")[0].symbol, "BTCUSDT");
  // Nothing to attach, or no account: ignored.
  enroll(entry("g5", 0.0, std::nullopt));
  PendingBinanceFuturesTriggeredTpSl orphan = entry("g6", 1.0, 1.0);
  orphan.accountKey.clear();
  enroll(orphan);
  EXPECT_EQ(pending(), 1u);

  time->advance(86'400'000);
  // No cleanup is called in this test, so the registration itself has to remove expired records.
  enroll(entry("g7", 70000.0, std::nullopt));
  EXPECT_EQ(pending(), 2u);  // exactly a day old stays
  time->advance(1);
  enroll(entry("g8", 70000.0, std::nullopt));
  // g4 is now 86,400,001 ms old and goes while g8 comes in, so the count stays at 2 and g7 moves
  // to the front.
  EXPECT_EQ(pending(), 2u);
  EXPECT_EQ(service.pendingBinanceFuturesTriggeredTpSl("id:1")[0].groupId, "g7");
}

// The main order's row shows the pending prices at once; a row already
// showing them is not rewritten, and a missing row asks for a refresh.
TEST_F(OrderPendingBinanceTpSlTest, TheMainOrdersRowShowsThePendingPrices) {
  const Value main = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"orderId", "900"},
                          {"clientOrderId", "g9_main"}, {"side", "BUY"}, {"type", "LIMIT"}, {"time", 5}});
  // This row belongs to the same group but is itself a protective order, so it must stay
  // undecorated; the empty second values below check that.
  const Value protective = row({{"platform", "Binance"}, {"symbol", "BTCUSDT"}, {"orderId", "901"},
                                {"clientOrderId", "g9_tp"}, {"type", "TAKE_PROFIT_MARKET"}, {"reduceOnly", true},
                                {"time", 4}});
  service.replaceByAccount(service.futuresOpenOrders, "id:1", {main, protective});
  // Listing the rows has already notified once, so the counts are cleared to leave the
  // registration's own change.
  notifications.clear();
  const PendingBinanceFuturesTriggeredTpSl registration = entry("g9", 70000.0, 60000.0);
  service.registerPendingBinanceFuturesTriggeredTpSl(registration, true);
  settle();
  EXPECT_EQ(notifications[&service.futuresOpenOrders], 1);
  EXPECT_EQ(column(service.futuresOpenOrders, "takeProfitPrice"), (QStringList{"70000", ""}));
  EXPECT_EQ(column(service.futuresOpenOrders, "slTriggerPx"), (QStringList{"60000", ""}));
  // The main row came without a group key; the patch adds the record's group along with the
  // prices.
  EXPECT_EQ(column(service.futuresOpenOrders, "groupKey"), (QStringList{"g9", ""}));
  EXPECT_EQ(service.futuresOpenOrders.items()[0].value("pendingAttachTpSl"), Value(true));
  EXPECT_EQ(exchange("Binance").calls["openOrders"], 0);

  service.registerPendingBinanceFuturesTriggeredTpSl(registration, true);
  settle();
  EXPECT_EQ(notifications[&service.futuresOpenOrders], 1);
  // The repeated registration changes no row, and with the refresh flag set that leads to a fetch,
  // even though the main order is listed.
  EXPECT_EQ(exchange("Binance").calls["openOrders"], 1);
}

}  // namespace
}  // namespace kw
