/*
 * Drives order service events through a live runtime manager and checks which mounts they reach.
 * The fixture runs one live and one paper mount and stores two more; emit() puts an event on a
 * loopback stream, settle() waits for the database work it started, and queued() finds the event
 * again in a mount's state by its note. The other effects are read from the mount log, the order
 * rows, the notification titles and the captured diagnostic lines. Fake services can refuse the
 * subscription, hide the database or make its calls throw.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include "blueprint_app/services/blueprint_runtime_payload_search.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "foundation/diagnostics.h"
#include "live_gateway_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace kw {
namespace {

using test::awaitSync;
using test::FakeRuntimeGateway;
using test::jv;
using Router = BlueprintLiveRuntimeOrderEventRouter;

// Keys into a mount's runtime state. Position updates are looked for under the second, events of
// the other kinds, raw messages included, under the first.
const QString kOrderQueue = QStringLiteral("event.queue.order_update");
const QString kPositionQueue = QStringLiteral("event.queue.position_update");
// The part after the dash is what a client order id carries as its tag: zqb_9f8e7d6c_0001_a points
// at this mount.
const QString kLive = QStringLiteral("live-9f8e7d6c");
const QString kPaper = QStringLiteral("paper-5e6f7a8b");
// Both twins end in a1b2c3d4, so that tag alone cannot choose between them.
const QString kTwinX = QStringLiteral("x-a1b2c3d4");
const QString kTwinY = QStringLiteral("y-a1b2c3d4");
// Matched with startsWith, so the router's line has to begin with exactly this text to be counted.
const QString kDropped = QStringLiteral("[BlueprintRuntime][orderEvent] dropped");

// The order service's stream as a loopback, and the mount log as a record.
class LoopbackOrderEvents : public BlueprintLiveRuntimeOrderEventServices {
 public:
  // While false, listenRuntimeEvents() refuses without keeping the listener, which is how a
  // manager meets an absent order service.
  bool orderService = true;
  mutable BroadcastStream<OrderServiceRuntimeEvent> stream;
  // Counts accepted subscriptions only; a refused attempt returns before the increment.
  mutable int listens = 0;
  mutable std::vector<std::pair<QString, QString>> logged;  // mount id, type

  bool listenRuntimeEvents(Listener listener, Lifetime& lifetime) const override {
    if (!orderService) return false;
    ++listens;
    stream.listen(std::move(listener), lifetime);
    return true;
  }
  void appendMountLog(const QString& mountId, const QString& type, const Value&) const override {
    logged.emplace_back(mountId, type);
  }
};

// The database is the registered real one, unless switched off.
class RoutingServices : public test::RecordingGatewayServices {
 public:
  // Hides the database from the router alone. The fixture's own DatabaseService pointer still
  // works, so a test can check that no row was written.
  bool database = true;
  bool failing = false;  // every lookup and record throws
  bool hasDatabase() const override { return database && BlueprintLiveRuntimeGatewayServices::hasDatabase(); }
  // The body is a coroutine, so the throw does not leave the call itself; it is kept in the task
  // and comes out where the router awaits it.
  QCoro::Task<std::optional<Value>> findLiveOrderIdentity(BlueprintLiveOrderLookup lookup) const override {
    if (failing) throw std::runtime_error("database is locked");
    co_return co_await BlueprintLiveRuntimeGatewayServices::findLiveOrderIdentity(std::move(lookup));
  }
  QCoro::Task<void> upsertLiveOrder(BlueprintLiveOrderWrite order) const override {
    if (failing) throw std::runtime_error("disk full");
    co_await BlueprintLiveRuntimeGatewayServices::upsertLiveOrder(std::move(order));
  }
};

// Keeps the title of each notification so that tests can compare counts before and after an event;
// sound cues are swallowed.
class CountingNotices final : public BlueprintOrderNotificationServices {
 public:
  mutable QStringList titles;
  void push(AppNotificationPush notification) const override { titles << notification.title; }
  void playCue(AudioCue) const override {}
};

// Offers one account, logged in and listed, whose platform and id correspond to the fixture's
// kAccount, BINANCE:id:1.
class LoggedInBinding : public BlueprintMountBindingServices {
 public:
  std::optional<Value> currentLoggedInAccount() const override { return account(); }
  ValueList accounts() const override { return {account()}; }
  std::optional<QString> defaultInterval() const override { return QStringLiteral("15m"); }
  static Value account() {
    return Value::object({{QStringLiteral("id"), 1},
                          {QStringLiteral("platform"), QStringLiteral("BINANCE")},
                          {QStringLiteral("name"), QStringLiteral("main")}});
  }
};

// Gives null when no built-in has this id. mount() reads document->id(), so the whole fixture
// depends on the library keeping the template.
BlueprintDocumentPtr trendTemplate() {
  for (const BlueprintTemplate& entry : BlueprintTemplateLibrary::builtIns()) {
    if (entry.id == QLatin1String("tpl_simple_trend_trading")) return entry.build();
  }
  return nullptr;
}

// A running live futures mount and a running paper mount on one account and
// symbol, and two stored mounts whose ids end in the same tail.
class OrderEventRoutingTest : public test::LiveGatewayTest {
 protected:
  void SetUp() override {
    LiveGatewayTest::SetUp();
    routing->orderService = false;
    // The sink captures this, so TearDown must replace it before the fixture goes away.
    setDiagnosticSink([this](const QString& line) { lines << line; });

    document = trendTemplate();
    const QString path = home.path();
    // The path is captured by value because the service may call this after SetUp has returned.
    store = std::make_unique<BlueprintTradeMountService>([path]() -> QCoro::Task<QString> { co_return QString(path); });
    manager = makeManager(events);

    BlueprintTradeMount live = mount(kLive);
    // mount() leaves the runtime mode at its default, so this is the one mount that trades live;
    // the paper mount below is started without these two settings.
    live.runtimeMode = BlueprintTradeMountRuntimeMode::live;
    live.riskConfig.insert(QStringLiteral("liveConfirmed"), true);
    ASSERT_TRUE(awaitSync(manager->startMount(document, live)));
    ASSERT_TRUE(awaitSync(manager->startMount(document, mount(kPaper))));
    // Stored but not started: an event can then be routed to a mount that has no run.
    awaitSync(store->upsert(mount(kTwinX)));
    awaitSync(store->upsert(mount(kTwinY)));
  }
  void TearDown() override {
    // The manager was built on *store and on the fixture's clock, so it goes first, then the
    // store, and the base class drops the database last. The sink stays until both are gone.
    manager.reset();
    store.reset();
    setDiagnosticSink({});
    LiveGatewayTest::TearDown();
  }

  // The stream is a parameter so that a test can build a second manager with a subscription of its
  // own, while store, gateway, clock and notices stay shared.
  std::unique_ptr<BlueprintLiveRuntimeManager> makeManager(std::shared_ptr<LoopbackOrderEvents> stream) {
    BlueprintLiveRuntimeManager::Options options;
    options.gateway = &fakeGateway;
    options.services = routing;
    options.bindingServices = std::make_shared<LoggedInBinding>();
    options.orderEventServices = std::move(stream);
    options.notificationServices = notices;
    options.clock = &*time;
    options.scheduler = &*time;
    return std::make_unique<BlueprintLiveRuntimeManager>(*store, options);
  }

  // Account, symbol and market are the same for each mount built here, so a position event without
  // an id could fit several of them, and the tests show which one gets it.
  BlueprintTradeMount mount(const QString& id) const {
    BlueprintTradeMount mount;
    mount.id = id;
    mount.blueprintId = document->id();
    mount.symbol = QStringLiteral("BTCUSDT");
    mount.marketType = BlueprintTradeMountMarketType::futures;
    mount.accountKey = kAccount;
    mount.accountPlatform = QStringLiteral("BINANCE");
    return mount;
  }

  // Defaults to the market and account of the mounts, so a test spells these out only to miss
  // them. Some tests read the queue straight after this call, relying on the listener having run
  // by then when no database answer is needed.
  void emit(OrderServiceRuntimeEventKind kind, const Value& payload,
            OrderMarketType market = OrderMarketType::futures, const QString& account = kAccount) {
    OrderServiceRuntimeEvent event;
    event.kind = kind;
    event.platform = QStringLiteral("BINANCE");
    event.accountKey = account;
    event.marketType = market;
    event.payload = payload;
    event.eventTimeMs = time->nowMs();
    events->stream.add(event);
  }

  // The database answers in order: a few round trips let every route and
  // record started before them finish.
  void settle() {
    // One trip may be too few: an event that needs a look-up can write its record only after the
    // answer is back, by which time the first query may already be queued.
    for (int i = 0; i < 3; ++i) awaitSync(database->getBlueprintLiveOrders(1, QStringLiteral("nobody")));
  }

  // The queued events of a mount carrying the note.
  ValueList queued(const QString& mountId, const QString& queueKey, const QString& note) const {
    ValueList found;
    const Value state = manager->runtimeState(mountId);
    for (const Value& event : state.get(queueKey).asList()) {
      // Queues grow over a whole test, so matching the note separates one event from those sent
      // before it.
      if (event.value(QStringLiteral("note")) == Value(note)) found.push_back(event);
    }
    return found;
  }
  // Counts from SetUp on; a test that sends several events has to compare the count before and
  // after each.
  qsizetype droppedLines() const {
    return std::count_if(lines.begin(), lines.end(), [](const QString& line) { return line.startsWith(kDropped); });
  }

  FakeRuntimeGateway fakeGateway;
  std::shared_ptr<RoutingServices> routing = std::make_shared<RoutingServices>();
  std::shared_ptr<LoopbackOrderEvents> events = std::make_shared<LoopbackOrderEvents>();
  std::shared_ptr<CountingNotices> notices = std::make_shared<CountingNotices>();
  BlueprintDocumentPtr document;
  std::unique_ptr<BlueprintTradeMountService> store;
  std::unique_ptr<BlueprintLiveRuntimeManager> manager;
  QStringList lines;
};

// One event and its expected outcome. An event can reach nobody in two ways: dropped with a
// printed line, as for an unknown mount, or passed over silently, as for an id that is not a
// strategy's.
struct RouteCase {
  const char* name;
  OrderServiceRuntimeEventKind kind;
  const char* payload;  // "note" is set to the case name
  // Compared as a whole vector, so several ids would have to be listed in the order live, paper, x
  // twin, y twin.
  std::vector<QString> reached;
  qsizetype droppedLines = 0;
  OrderMarketType market = OrderMarketType::futures;
  QString account{};  // the mounts' account when empty
};

TEST_F(OrderEventRoutingTest, EventsReachOnlyTheMountsTheyName) {
  using K = OrderServiceRuntimeEventKind;
  // Each row settles a different conflict: r1 picks one of the twins, r2 overrules a tag that
  // points at the live mount, r3 is found by exchange id 777, and r4 names a mount that does not
  // exist.
  storeRecord(QStringLiteral("zqb_a1b2c3d4_00r1_k"), kTwinY);
  storeRecord(QStringLiteral("zqb_9f8e7d6c_00r2_k"), kTwinX);
  storeRecord(QStringLiteral("zqb_9f8e7d6c_00r3_k"), kLive, QStringLiteral("777"));
  storeRecord(QStringLiteral("zqb_9f8e7d6c_00r4_k"), QStringLiteral("ghost"));
  // An explicit mount id or a stored row outranks the tag. The search for ids reaches into l5 but
  // not l6. A position without any id goes by account, market and symbol, and then to the live
  // mount only, although the paper mount has the same three; the paper mount gets one when the tag
  // names it.
  const std::vector<RouteCase> cases = {
      {"spot order by client id", K::orderUpdate, R"({"symbol":"BTCUSDT","clientOrderId":"zqb_9f8e7d6c_0001_a"})",
       {kLive}, 0, OrderMarketType::spot},
      {"futures id in capitals", K::orderUpdate, R"({"clientOrderId":"ZQB_9F8E7D6C_0002_B","positionSide":"LONG"})",
       {kLive}},
      {"legacy algo id", K::orderRemoved, R"({"clientAlgoId":"jv_9f8e7d6c_0003_c","algoId":"55"})", {kLive}},
      {"payload names a stored mount", K::tradeUpdate, R"({"mountId":"x-a1b2c3d4"})", {kTwinX}},
      {"payload names an unknown mount", K::orderUpdate, R"({"mountId":"ghost"})", {}, 1},
      {"nested five levels", K::orderUpdate, R"({"l1":{"l2":{"l3":{"l4":{"l5":{"clOrdId":"zqb_9f8e7d6c_0004_d"}}}}}})",
       {kLive}},
      {"nested six levels", K::orderUpdate,
       R"({"l1":{"l2":{"l3":{"l4":{"l5":{"l6":{"clOrdId":"zqb_9f8e7d6c_0005_e"}}}}}}})", {}},
      {"fills in a list", K::orderSnapshot, R"({"data":[{"ordId":"1","clOrdId":"zqb_9f8e7d6c_0006_f"}]})", {kLive}},
      {"one tag, two mounts, no row", K::orderUpdate, R"({"clientOrderId":"zqb_a1b2c3d4_0007_g"})", {}, 1},
      {"one tag, two mounts, the row decides", K::orderUpdate, R"({"clientOrderId":"zqb_a1b2c3d4_00r1_k"})", {kTwinY}},
      {"the row names another mount", K::orderUpdate, R"({"clientOrderId":"zqb_9f8e7d6c_00r2_k"})", {kTwinX}},
      {"the row names an unknown mount", K::orderUpdate, R"({"clientOrderId":"zqb_9f8e7d6c_00r4_k"})", {}, 1},
      {"exchange order id only", K::orderUpdate, R"({"orderId":"777"})", {kLive}},
      {"not a strategy id", K::orderUpdate, R"({"clientOrderId":"web_123_x"})", {}},
      {"raw futures order", K::rawUserWs,
       R"({"e":"ORDER_TRADE_UPDATE","E":1,"T":1,"o":{"s":"BTCUSDT","c":"zqb_9f8e7d6c_0009_i","S":"BUY","i":9}})",
       {kLive}},
      {"raw conditional order", K::rawUserWs, R"({"e":"ALGO_UPDATE","o":{"caid":"zqb_9f8e7d6c_0010_j","aid":10}})",
       {kLive}},
      {"a socket answer's request id", K::rawUserWs, R"({"id":"777","status":200,"result":{}})", {}},
      {"OKX swap position", K::positionUpdate, R"({"instId":"BTC-USDT-SWAP","pos":"2"})", {kLive}},
      {"position of another account", K::positionUpdate, R"({"instId":"BTC-USDT-SWAP"})", {}, 0,
       OrderMarketType::futures, QStringLiteral("BINANCE:id:8")},
      {"position of the spot market", K::positionUpdate, R"({"instId":"BTC-USDT"})", {}, 0, OrderMarketType::spot},
      {"position without a symbol", K::positionUpdate, R"({"pos":"1"})", {}},
      {"position naming an unknown mount", K::positionUpdate, R"({"mountId":"ghost","instId":"BTC-USDT-SWAP"})", {}, 1},
      {"position by client id", K::positionUpdate, R"({"clientOrderId":"zqb_5e6f7a8b_0008_h"})", {kPaper}},
  };
  // The cases share one manager and one database, so state and queues carry over from case to
  // case.
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype droppedBefore = droppedLines();
    Value payload = jv(c.payload);
    // The note travels inside the payload and comes back with the queued event, which is what ties
    // a queue entry to its case.
    payload.insert(QStringLiteral("note"), QString::fromUtf8(c.name));
    emit(c.kind, payload, c.market, c.account.isEmpty() ? kAccount : c.account);
    settle();
    const QString queueKey = c.kind == K::positionUpdate ? kPositionQueue : kOrderQueue;
    std::vector<QString> reached;
    // Looks at all four mounts, not just the expected ones, so an event that leaks to a further
    // mount fails the case.
    for (const QString& id : {kLive, kPaper, kTwinX, kTwinY}) {
      const ValueList got = queued(id, queueKey, QString::fromUtf8(c.name));
      if (got.empty()) continue;
      reached.push_back(id);
      // A mount found by more than one route must still get the event once.
      EXPECT_EQ(got.size(), 1u) << id.toStdString();
      EXPECT_EQ(got.front().value(QStringLiteral("mountId")), Value(id));
      EXPECT_EQ(got.front().value(QStringLiteral("eventKind")), Value(name(c.kind)));
    }
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(droppedLines() - droppedBefore, c.droppedLines);
  }
  // Several cases named this id; dropping them must not leave an empty state behind.
  EXPECT_TRUE(manager->runtimeState(QStringLiteral("ghost")).isNull()) << "no state for an unknown id";
  // The database route fills the client order id the payload lacked.
  const ValueList byExchangeId = queued(kLive, kOrderQueue, QStringLiteral("exchange order id only"));
  ASSERT_EQ(byExchangeId.size(), 1u);
  EXPECT_EQ(byExchangeId.front().value(QStringLiteral("clientOrderId")), Value(QStringLiteral("zqb_9f8e7d6c_00r3_k")));
}

TEST_F(OrderEventRoutingTest, WithoutADatabaseOnlyAnUnambiguousTagRoutes) {
  // With no rows to ask, the tag has to decide: 9f8e7d6c fits the live mount alone and is
  // delivered, a1b2c3d4 fits both twins and is dropped with one line.
  routing->database = false;
  emit(OrderServiceRuntimeEventKind::orderUpdate,
       jv(R"({"note":"single","clientOrderId":"zqb_9f8e7d6c_0001_a","status":"NEW"})"));
  emit(OrderServiceRuntimeEventKind::orderUpdate, jv(R"({"note":"twins","clientOrderId":"zqb_a1b2c3d4_0002_b"})"));
  // Read without settle(), since a route by tag alone waits for no database answer.
  EXPECT_EQ(queued(kLive, kOrderQueue, QStringLiteral("single")).size(), 1u);
  EXPECT_TRUE(queued(kTwinX, kOrderQueue, QStringLiteral("twins")).empty());
  EXPECT_TRUE(queued(kTwinY, kOrderQueue, QStringLiteral("twins")).empty());
  EXPECT_EQ(droppedLines(), 1);
  settle();
  // Asks the DatabaseService directly, past the switch. The settle() before it gives a stray write
  // time to show up.
  EXPECT_TRUE(awaitSync(database->getBlueprintLiveOrders(10, kLive)).empty()) << "nothing recorded";
}

// Queue and log come before the database: a failed record keeps them, a
// failed look-up drops only the event that needed it.
TEST_F(OrderEventRoutingTest, DatabaseFailuresArePrintedAndDropOnlyTheirPart) {
  routing->failing = true;
  // The first event names its mount, needs no look-up and fails only when its row is written. The
  // second has just a client order id, so the throwing look-up comes first.
  emit(OrderServiceRuntimeEventKind::orderUpdate,
       jv(R"({"note":"direct","mountId":"live-9f8e7d6c","clientOrderId":"zqb_9f8e7d6c_0201_a"})"));
  emit(OrderServiceRuntimeEventKind::orderUpdate, jv(R"({"note":"looked up","clientOrderId":"zqb_9f8e7d6c_0202_b"})"));
  settle();
  EXPECT_EQ(queued(kLive, kOrderQueue, QStringLiteral("direct")).size(), 1u);
  // The tag would fit the live mount alone, yet a failed look-up is not treated like an absent
  // database: there is no fallback to the tag.
  EXPECT_TRUE(queued(kLive, kOrderQueue, QStringLiteral("looked up")).empty());
  // One line of each kind: the named event never looks up, and the dropped one never gets as far
  // as writing.
  EXPECT_EQ(lines.filter(QStringLiteral("写入蓝图订单事件失败: disk full")).size(), 1);
  EXPECT_EQ(lines.filter(QStringLiteral("数据库反查蓝图订单归因失败: database is locked")).size(), 1);
}

TEST_F(OrderEventRoutingTest, RoutedOrdersAreLoggedAndRecorded) {
  struct RecordCase {
    const char* name;
    OrderServiceRuntimeEventKind kind;
    const char* payload;
    const char* status;
    double price;
    double quantity;
    qsizetype told;  // notifications of the running mount's order
  };
  // In the first case the top-level price "0" is passed over for px 101.5 inside o, and "filled"
  // becomes FILLED. In the second, "NaN" and -1 are passed over for quantity "2", the price stays
  // 0 because none is given, and the status comes from the event kind because the payload has
  // none.
  const std::vector<RecordCase> cases = {
      {"status from the payload, nested price", OrderServiceRuntimeEventKind::orderUpdate,
       R"({"clOrdId":"zqb_9f8e7d6c_0101_a","state":"filled","price":"0","o":{"px":"101.5"},"sz":"3",
           "instId":"BTC-USDT-SWAP","side":"buy","ordType":"limit"})",
       "FILLED", 101.5, 3, 1},
      {"status by kind", OrderServiceRuntimeEventKind::orderRemoved,
       R"({"mountId":"live-9f8e7d6c","clientOrderId":"zqb_9f8e7d6c_0102_b","qty":"NaN","q":-1,"quantity":"2"})",
       "LIVE_REMOVED", 0, 2, 0},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Titles pile up over the cases, so only the difference belongs to this one.
    const qsizetype toldBefore = notices->titles.size();
    emit(c.kind, jv(c.payload));
    settle();
    EXPECT_EQ(notices->titles.size() - toldBefore, c.told);
    const Value routed = jv(c.payload);
    // Uses the router's own key list, because one payload spells the key clOrdId and the other
    // clientOrderId.
    const QString clientOrderId = BlueprintRuntimePayloadSearch::findFirstText(routed, Router::kClientOrderIdKeys);
    const auto rows = awaitSync(database->getBlueprintLiveOrders(100, kLive));
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Value& r) {
      return r.value(QStringLiteral("clientOrderId")) == Value(clientOrderId);
    });
    // Stops the test here, since the checks below dereference the iterator.
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->value(QStringLiteral("status")), Value(QString::fromLatin1(c.status)));
    EXPECT_EQ(row->value(QStringLiteral("price")), Value(c.price));
    EXPECT_EQ(row->value(QStringLiteral("quantity")), Value(c.quantity));
    // Neither payload holds an account or a market, so both columns must be filled from the event
    // or its mount.
    EXPECT_EQ(row->value(QStringLiteral("accountKey")), Value(kAccount));
    EXPECT_EQ(row->value(QStringLiteral("marketType")), Value(QStringLiteral("futures")));
  }
  const auto rows = awaitSync(database->getBlueprintLiveOrders(100, kLive));
  const auto swap = std::find_if(rows.begin(), rows.end(), [](const Value& r) {
    return r.value(QStringLiteral("clientOrderId")) == Value(QStringLiteral("zqb_9f8e7d6c_0101_a"));
  });
  ASSERT_NE(swap, rows.end());
  // The payload said BTC-USDT-SWAP and "buy"; the row holds the normalised forms.
  EXPECT_EQ(swap->value(QStringLiteral("symbol")), Value(QStringLiteral("BTCUSDT"))) << "the gateway's symbol form";
  EXPECT_EQ(swap->value(QStringLiteral("side")), Value(QStringLiteral("BUY")));

  emit(OrderServiceRuntimeEventKind::positionUpdate, jv(R"({"instId":"BTC-USDT-SWAP"})"));
  const std::vector<std::pair<QString, QString>> logged = {
      {kLive, QStringLiteral("order_event")}, {kLive, QStringLiteral("order_event")},
      {kLive, QStringLiteral("position_event")}};
  // Compares the complete log in order: one entry for each routed event, and none for the paper
  // mount.
  EXPECT_EQ(events->logged, logged);
}

// A raw message's one-letter keys are Binance's own ("s" the symbol, "x" the
// execution type): its record names the order and leaves the rest to the
// neutral row of the same push.
TEST_F(OrderEventRoutingTest, RawFuturesEventsRecordOnlyTheOrderTheyName) {
  emit(OrderServiceRuntimeEventKind::orderUpdate,
       jv(R"({"clientOrderId":"zqb_9f8e7d6c_0301_a","symbol":"BTCUSDT","side":"BUY","status":"FILLED","qty":2})"));
  // The neutral row has to be stored before the raw message arrives, otherwise the test could not
  // show that the raw one leaves it alone.
  settle();
  // Symbol ETHUSDT and quantity 7 differ from the neutral row on purpose, so a wrongly copied
  // field becomes visible.
  emit(OrderServiceRuntimeEventKind::rawUserWs,
       jv(R"({"e":"ORDER_TRADE_UPDATE","E":5,"T":5,"o":{"s":"ETHUSDT","c":"zqb_9f8e7d6c_0301_a","S":"BUY",
              "o":"MARKET","q":"7","p":"0","x":"TRADE","X":"FILLED","i":31}})"));
  settle();
  const ValueList queue = manager->runtimeState(kLive).get(kOrderQueue).asList();
  ASSERT_FALSE(queue.empty());
  // The raw message is still queued for the mount; only its record is reduced.
  EXPECT_EQ(queue.back().value(QStringLiteral("eventKind")), Value(QStringLiteral("rawUserWs")));
  const auto rows = awaitSync(database->getBlueprintLiveOrders(100, kLive));
  const auto row = std::find_if(rows.begin(), rows.end(), [](const Value& r) {
    return r.value(QStringLiteral("clientOrderId")) == Value(QStringLiteral("zqb_9f8e7d6c_0301_a"));
  });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ(row->value(QStringLiteral("side")), Value(QStringLiteral("BUY")));
  EXPECT_EQ(row->value(QStringLiteral("status")), Value(QStringLiteral("FILLED")));
  // These two checks decide the test, as side and status read the same in both messages: copying
  // from the raw one would leave ETHUSDT and 7.
  EXPECT_EQ(row->value(QStringLiteral("symbol")), Value(QStringLiteral("BTCUSDT")));
  EXPECT_EQ(row->value(QStringLiteral("quantity")), Value(2.0));
}

TEST(OrderEventRouterPieces, ClientOrderIdTags) {
  // The tag is the second part, trimmed and in lower case, after the prefix zqb or jv. It is empty
  // for another prefix, for an empty second part, and when nothing follows the tag, as in
  // zqb_a1b2c3d4.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"ZQB_A1B2C3D4_0001_XYZ", "a1b2c3d4"}, {" jv_a1b2c3d4_x ", "a1b2c3d4"}, {"zqb_a1b2c3d4", ""},
      {"abc_a1b2c3d4_x", ""},                {"zqb__0001_x", ""},             {"", ""},
  };
  for (const auto& [id, tag] : cases) {
    EXPECT_EQ(Router::clientOrderIdTag(QString::fromUtf8(id)), QString::fromUtf8(tag)) << id;
  }
}

// A step works on a copy of the state: an event arriving while it waits is
// queued once in the state it stores, and a run stopped mid-step never
// sees one.
TEST_F(OrderEventRoutingTest, EventsDuringAStepReachTheNextStateOnce) {
  // The step's copy of the state then holds a queue already.
  emit(OrderServiceRuntimeEventKind::orderUpdate, jv(R"({"note":"before","mountId":"live-9f8e7d6c"})"));
  // Keeps the step waiting inside a gateway call, so the next event arrives between the step's
  // copy of the state and its store.
  fakeGateway.hold = true;
  time->advance(15'000);  // the live mount's next step
  // Proves that a step really is waiting; without it the test could pass with no overlap at all.
  ASSERT_EQ(fakeGateway.heldCount(), 1u);
  emit(OrderServiceRuntimeEventKind::orderUpdate, jv(R"({"note":"mid-step","mountId":"live-9f8e7d6c"})"));
  fakeGateway.release();
  const ValueList carried = queued(kLive, kOrderQueue, QStringLiteral("mid-step"));
  // Zero would mean the step's store overwrote the event, two that it was merged in twice.
  ASSERT_EQ(carried.size(), 1u);
  const ValueList queue = manager->runtimeState(kLive).get(kOrderQueue).asList();
  // The event has to be the newest entry, behind the "before" event that the step's copy already
  // held.
  EXPECT_EQ(carried.front().value(QStringLiteral("_seq")), queue.back().value(QStringLiteral("_seq")));

  fakeGateway.hold = true;
  time->advance(15'000);
  ASSERT_EQ(fakeGateway.heldCount(), 1u);
  // Stops the mount while its step still waits, so the release below lets a step finish whose run
  // has ended.
  awaitSync(manager->stopMount(kLive));
  emit(OrderServiceRuntimeEventKind::orderUpdate, jv(R"({"note":"after stop","mountId":"live-9f8e7d6c"})"));
  // Taken after the last event, so whatever the late step stored would replace this object.
  const Value stateAtStop = manager->runtimeState(kLive);
  fakeGateway.release();
  // Compares identity rather than content: even an equal state written by the stopped run would
  // fail.
  EXPECT_TRUE(manager->runtimeState(kLive).sameRef(stateAtStop));
  EXPECT_EQ(queued(kLive, kOrderQueue, QStringLiteral("after stop")).size(), 1u) << "a stopped mount keeps its queue";
}

TEST_F(OrderEventRoutingTest, SubscribesOnceAndRetriesUntilTheOrderServiceIsThere) {
  // SetUp has already started two mounts, and both share this one subscription.
  EXPECT_EQ(events->listens, 1);
  manager->bindOrderServiceRuntimeEvents();
  awaitSync(manager->startMount(document, mount(kTwinX)));
  EXPECT_EQ(events->listens, 1);
  emit(OrderServiceRuntimeEventKind::orderUpdate, jv(R"({"note":"once","mountId":"x-a1b2c3d4"})"));
  // A second listener would have queued the same event twice.
  EXPECT_EQ(queued(kTwinX, kOrderQueue, QStringLiteral("once")).size(), 1u);

  auto later = std::make_shared<LoopbackOrderEvents>();
  later->orderService = false;
  // Being local, this manager is destroyed before TearDown resets the store it uses.
  const auto second = makeManager(later);
  second->onInit();
  // The refused attempt in onInit() must not count as bound, or the start below would not try
  // again.
  EXPECT_EQ(later->listens, 0);
  later->orderService = true;
  ASSERT_TRUE(awaitSync(second->startMount(document, mount(kTwinY))));
  EXPECT_EQ(later->listens, 1);
}

}  // namespace
}  // namespace kw
