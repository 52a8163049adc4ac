#include "services/order/order_lists_fixture.h"

#include "common/values/app_constants.h"
#include "services/system/audio_service.h"

namespace kw {
namespace {

using test::row;

class RecordingAudio : public AudioService {
 public:
  void playError() override { ++errors; }
  void playOpenPosition() override { ++opened; }
  int errors = 0;
  int opened = 0;
};

// An exchange service whose translation of a pushed frame is recorded or
// fails.
class StreamFakeExchange : public test::ListsFakeExchange {
 public:
  using ListsFakeExchange::ListsFakeExchange;
  void handleUserWsEvent(const QString& accountKey, const WebSocketFrame& frame, bool isFutures) override {
    handled.push_back(accountKey + (isFutures ? "|F|" : "|S|") + std::get<QString>(frame));
    if (throws) throw Error(QStringLiteral("bad frame"));
  }
  QStringList handled;
  bool throws = false;
};

class OrderStreamWritesTest : public test::OrderListsFixture {
 protected:
  OrderStreamWritesTest() {
    auto recording = std::make_unique<RecordingAudio>();
    audio = recording.get();
    ServiceRegistry::instance().put<AudioService>(std::move(recording));
    auto htx = std::make_unique<StreamFakeExchange>(QStringLiteral("HTX"));
    stream = htx.get();
    exchanges[QStringLiteral("HTX")] = std::move(htx);
    // 1 to 5 active on their exchange, 6 an inactive HTX account.
    ValueList accounts;
    const char* platforms[] = {"HTX", "Binance", "OKX", "Bitget", "ByBit", "HTX"};
    for (int id = 1; id <= 6; ++id) {
      accounts.push_back(row({{"id", id}, {"platform", platforms[id - 1]}, {"status", id == 6 ? "0" : "1"}}));
    }
    AppConstants::apiAccount().assign(accounts);
  }
  ~OrderStreamWritesTest() override {
    AppConstants::apiAccount().clear();
    ServiceRegistry::instance().reset();
  }
  static Value order(const QString& platform, const QString& id, qint64 time = 1000) {
    return row({{"platform", platform}, {"symbol", "BTCUSDT"}, {"orderId", id}, {"side", "BUY"}, {"time", time}});
  }
  int eventsOf(OrderServiceRuntimeEventKind kind) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.kind == kind; }));
  }

  RecordingAudio* audio = nullptr;
  StreamFakeExchange* stream = nullptr;
};

// One "order opened" cue per new open order of the active account, never
// for exchanges that confirm by other means or for closing orders.
TEST_F(OrderStreamWritesTest, ANewOpenOrderPlaysTheOpenedCueOnlyWhereItShould) {
  struct Case {
    const char* name;
    const char* accountKey;
    const char* platform;  // "" takes the account's
    bool spot;
    const char* extraKey;
    int cues;
  };
  const Case cases[] = {
      {"htx futures, active", "id:1", "HTX", false, nullptr, 1},
      {"htx reduce-only", "id:1", "HTX", false, "reduceOnly", 0},
      {"htx close-position", "id:1", "HTX", false, "closePosition", 0},
      {"htx inactive account", "id:6", "HTX", false, nullptr, 0},
      {"unknown account", "id:9", "HTX", false, nullptr, 0},
      {"binance futures", "id:2", "Binance", false, nullptr, 0},
      {"binance by account", "id:2", "", true, nullptr, 0},
      {"okx spot", "id:3", "OKX", true, nullptr, 1},
      {"okx futures", "id:3", "OKX", false, nullptr, 0},
      {"bitget spot", "id:4", "Bitget", true, nullptr, 0},
      {"bybit futures", "id:5", "ByBit", false, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio->opened = 0;
    Value pushed = order(QString::fromLatin1(c.platform), QStringLiteral("n-") + c.name);
    if (c.extraKey) pushed.insert(QString::fromLatin1(c.extraKey), true);
    ObservableList<Value>& list = c.spot ? service.spotOpenOrders : service.futuresOpenOrders;
    service.wsUpsertOrderByAccount(list, QString::fromLatin1(c.accountKey), pushed);
    // The echo of the same order merges and stays silent.
    service.wsUpsertOrderByAccount(list, QString::fromLatin1(c.accountKey), pushed);
    EXPECT_EQ(audio->opened, c.cues);
  }
  audio->opened = 0;
  service.wsUpsertOrderByAccount(service.futuresHistoryOrders, "id:1", order("HTX", "done"));
  EXPECT_EQ(audio->opened, 0);
}

// A pushed removal keeps the order out for 12 s; after that it may return.
TEST_F(OrderStreamWritesTest, AnOrderRemovedByAPushStaysOutForTwelveSeconds) {
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", order("HTX", "7"));
  service.wsRemoveOrderByAccount(service.futuresOpenOrders, "id:1", order("HTX", "7"));
  EXPECT_TRUE(service.futuresOpenOrders.items().empty());
  events.clear();
  time->advance(5'000);
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", order("HTX", "7"));
  EXPECT_TRUE(service.futuresOpenOrders.items().empty());
  EXPECT_TRUE(events.empty());
  time->advance(8'000);
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", order("HTX", "7"));
  EXPECT_EQ(column(service.futuresOpenOrders, "orderId"), QStringList{"7"});
  EXPECT_EQ(eventsOf(OrderServiceRuntimeEventKind::orderUpdate), 1);
}

// A strategy's order was sounded by the step that placed it; the list
// sounds only the others.
TEST_F(OrderStreamWritesTest, AStrategysOrderPlaysNoSecondOpenedCue) {
  OrderRequest request;
  request.platform = QStringLiteral("HTX");
  request.clientOrderId = QStringLiteral("zqb_9f8e7d6c_0001_a");
  request.extra = row({{"mountId", "live-9f8e7d6c"}});
  service.rememberBlueprintOrderAttribution(OrderAccount{.platform = QStringLiteral("HTX"), .accountKey = "id:1"},
                                            request, nullptr);
  Value placed = order("HTX", "31");
  placed.insert("clientOrderId", "zqb_9f8e7d6c_0001_a");
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", placed);
  EXPECT_EQ(audio->opened, 0);
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", order("HTX", "32"));
  EXPECT_EQ(audio->opened, 1);
}

// A mark belongs to the order, not to the row that set it: a row of another
// type meets it, and taking it away by one id takes it all.
TEST_F(OrderStreamWritesTest, AMarkIsTheWholeOrdersFoundByAnyOfItsIds) {
  Value stop = order("HTX", "7");
  stop.insert("type", "STOP_MARKET");
  stop.insert("clientOrderId", "c7");
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", stop);
  service.wsRemoveOrderByAccount(service.futuresOpenOrders, "id:1", stop);
  time->advance(1'000);
  Value triggered = order("HTX", "7");
  triggered.insert("type", "MARKET");
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", triggered);
  EXPECT_TRUE(service.futuresOpenOrders.items().empty()) << "the triggered stop's row meets the stop's mark";

  Value cancelled = order("HTX", "8");
  cancelled.insert("clientOrderId", "c8");
  service.rememberRecentLocalOpenOrderCancel("id:1", cancelled);
  service.clearRecentSuppressedOpenOrder("id:1", row({{"platform", "HTX"}, {"symbol", "BTCUSDT"}, {"clientOrderId", "c8"}}));
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", order("HTX", "8"));
  EXPECT_EQ(column(service.futuresOpenOrders, "orderId"), QStringList{"8"}) << "no key of the cleared mark is left";
}

TEST_F(OrderStreamWritesTest, AFillUpsertIsASpotUpdateAndAMergeKeepsRicherFields) {
  service.wsUpsertOrderByAccount(service.spotHistoryTrades, "id:1", order("HTX", "t1"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, OrderServiceRuntimeEventKind::orderUpdate);
  EXPECT_EQ(events[0].marketType, OrderMarketType::spot);

  Value local = order("HTX", "9");
  local.insert("takeProfitPrice", 70000.0);
  local.insert("__localOptimisticSubmit", true);
  local.insert("__localOptimisticSubmitAt", clock().nowMs());
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", local);
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", order("HTX", "9"));
  ASSERT_EQ(service.futuresOpenOrders.size(), 1u);
  const Value merged = service.futuresOpenOrders.items()[0];
  EXPECT_EQ(merged.value("takeProfitPrice"), Value(70000.0));
  EXPECT_TRUE(merged.value("__localOptimisticSubmit").isNull());
  EXPECT_TRUE(merged.value("__localOptimisticSubmitAt").isNull());
}

// Every frame reaches its exchange first, then the runtime stream as a map.
TEST_F(OrderStreamWritesTest, APushedFrameIsTranslatedThenPublishedAsAMap) {
  struct Case {
    const char* frame;
    bool futures;
    bool throws;
    Value payload;  // null: no event
  };
  const Case cases[] = {
      {R"({"e":"ORDER","i":5})", true, false, row({{"e", "ORDER"}, {"i", 5}})},
      {"pong", false, false, row({{"raw", "pong"}})},
      {"[1,2]", false, false, row({{"raw", "[1,2]"}})},
      {R"({"e":"ORDER"})", true, true, Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    events.clear();
    stream->handled.clear();
    stream->throws = c.throws;
    service.ingestUserWsEvent("id:1", WebSocketFrame(QString::fromUtf8(c.frame)), c.futures, "HTX");
    EXPECT_EQ(stream->handled, QStringList{QStringLiteral("id:1") + (c.futures ? "|F|" : "|S|") + c.frame});
    if (c.payload.isNull()) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, OrderServiceRuntimeEventKind::rawUserWs);
    EXPECT_EQ(events[0].marketType, c.futures ? OrderMarketType::futures : OrderMarketType::spot);
    for (const auto& [key, value] : c.payload.asMap()) {
      EXPECT_EQ(events[0].payload.value(key), value) << key.toStdString();
    }
  }
  EXPECT_EQ(diagnostics.count("[OrderService] 处理用户 WS 事件失败: "), 1);
  // An exchange nobody serves is a printed failure, not a crash.
  service.ingestUserWsEvent("id:1", WebSocketFrame(QStringLiteral("{}")), true, "Nowhere");
  EXPECT_EQ(diagnostics.count("[OrderService] 处理用户 WS 事件失败: "), 2);
  EXPECT_EQ(OrderService::runtimePayloadFromDynamic(Value()).value("raw"), Value(QString()));
}

TEST_F(OrderStreamWritesTest, AZeroPushKeepsAnOptimisticPositionForTwentySeconds) {
  // Stamped `ageMs` before now.
  const auto position = [&](qint64 ageMs, std::initializer_list<std::pair<QString, Value>> extra) {
    Value r = row({{"symbol", "BTCUSDT"}, {"positionSide", "LONG"}, {"qty", "0.01"}, {"__optimisticPosition", true},
                   {"__optimisticPositionAt", clock().nowMs() - ageMs}});
    for (const auto& [k, v] : extra) r.insert(k, v);
    return r;
  };
  struct Case {
    const char* name;
    Value row;
    bool preserved;
  };
  const QString oneSecondAgo = QString::number(clock().nowMs() - 1'000);
  const Case cases[] = {
      {"19 s old", position(19'000, {}), true},
      {"20 s old", position(20'000, {}), false},
      {"stamp from time", position(0, {{"__optimisticPositionAt", Value()}, {"time", oneSecondAgo}}), true},
      {"no stamp", position(0, {{"__optimisticPositionAt", Value()}}), false},
      {"not optimistic", position(0, {{"__optimisticPosition", Value()}}), false},
      {"zero quantity", position(0, {{"qty", 0}}), false},
      {"short, sign ignored", position(1'000, {{"positionSide", "SHORT"}, {"qty", -0.5}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(service.wsShouldPreserveRecentOptimisticFuturesPositionOnZero("id:2", c.row), c.preserved);
  }
  EXPECT_FALSE(service.wsShouldPreserveRecentOptimisticFuturesPositionOnZero("id:2", std::nullopt));
  // Closed here just now: the zero push wins, for 12 s, on that account only.
  service.rememberRecentFuturesPositionClose("id:2", row({{"symbol", "BTC-USDT"}, {"side", "BUY"}}));
  EXPECT_FALSE(service.wsShouldPreserveRecentOptimisticFuturesPositionOnZero("id:2", position(0, {})));
  EXPECT_TRUE(service.wsShouldPreserveRecentOptimisticFuturesPositionOnZero("id:1", position(0, {})));
  time->advance(12'001);
  EXPECT_TRUE(service.wsShouldPreserveRecentOptimisticFuturesPositionOnZero("id:2", position(0, {})));
}

TEST_F(OrderStreamWritesTest, EqualTimesKeepTheirOrderAndRowsWithoutTimeSortLast) {
  const Value untimed = row({{"platform", "HTX"}, {"symbol", "ETHUSDT"}, {"orderId", "none"}});
  service.replaceByAccount(service.futuresOpenOrders, "id:1",
                           {untimed, order("HTX", "a", 5), order("HTX", "b", 9), order("HTX", "c", 5), order("HTX", "d", 9)});
  EXPECT_EQ(column(service.futuresOpenOrders, "orderId"), (QStringList{"b", "d", "a", "c", "none"}));
  service.wsUpsertOrderByAccount(service.futuresOpenOrders, "id:1", order("HTX", "e", 5));
  EXPECT_EQ(column(service.futuresOpenOrders, "orderId"), (QStringList{"b", "d", "a", "c", "e", "none"}));
}

}  // namespace
}  // namespace kw
