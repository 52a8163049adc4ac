// A live futures mount end to end: the manager, the live gateway, the order
// service and the Binance futures adapter against the loopback imitation.
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include "blueprint_app/services/gateway/binance_live_order_fixture.h"
#include "blueprint_app/services/gateway/forwarding_runtime_gateway.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_fakes.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "common/i18n/translation.h"
#include "foundation/json_writer.h"
#include "support/event_turns.h"
#include "support/held_answers.h"

namespace kw {
namespace {

using test::BinanceMarket;
using testing::pumpUntil;

// The helpers below look up status, rows and runtime state by this id, so a mount under another id
// would go unseen.
const QString kMount = QStringLiteral("live-e2e-1");

// The live gateway's market reads answered here (a last price for sizing);
// orders, accounts, settings and order rows reach the registry's services.
class PricedGatewayServices final : public BlueprintLiveRuntimeGatewayServices {
 public:
  // One price for every symbol, so sizing does not depend on the imitation's market data.
  std::optional<double> lastKlineClose(const QString&) const override { return 100.0; }
  // An empty list: the blueprint in these tests trades on the bar event and needs no candles.
  QCoro::Task<std::vector<KLineEntity>> fetchKline(QString, QString, int, QString, QString) const override {
    co_return std::vector<KLineEntity>{};
  }
};

// The real gateway, each step's market snapshot counted and held while the
// test says so: a stop can land while the step waits.
class HeldSnapshotGateway final : public test::ForwardingRuntimeGateway, public test::HeldAnswers {
 public:
  using ForwardingRuntimeGateway::ForwardingRuntimeGateway;
  mutable int steps = 0;

  // Counts the step before waiting, so `steps` includes one that is still held. The arguments are
  // taken by value and therefore survive the wait; they are moved on to the real gateway only
  // after the release.
  QCoro::Task<runtime::BlueprintRuntimeMarketSnapshot> buildMarketSnapshot(
      runtime::BlueprintRuntimeGatewayContext context, runtime::OhlcvRequests requests,
      QStringList symbols) const override {
    ++steps;
    co_await gate();
    auto task = inner_.buildMarketSnapshot(std::move(context), std::move(requests), std::move(symbols));
    co_return co_await std::move(task);
  }
};

// The account list and the power events as the test drives them.
class DrivenSystemEvents final : public BlueprintLiveRuntimeSystemEventServices {
 public:
  // Tests emit and add to these two directly. They are mutable because the const overrides
  // subscribe to them.
  mutable Signal<> accountList;
  mutable BroadcastStream<SystemPowerEvent> power;
  void watchAccountList(std::function<void()> onChange, Lifetime& lifetime) const override {
    accountList.subscribe(std::move(onChange), lifetime);
  }
  bool listenPowerEvents(BroadcastStream<SystemPowerEvent>::Listener listener, Lifetime& lifetime) const override {
    power.listen(std::move(listener), lifetime);
    return true;
  }
  // Mount log lines are dropped; these tests judge by orders, rows, notifications and status.
  void appendMountLog(const QString&, const QString&, const Value&) const override {}
};

// Platform and name are fixed, so the accounts "1" and "2" differ in their id alone.
Value loggedIn(const char* id) {
  return Value::object({{QStringLiteral("id"), QString::fromLatin1(id)},
                        {QStringLiteral("platform"), QStringLiteral("Binance")},
                        {QStringLiteral("name"), QStringLiteral("main")}});
}

class LiveMountBinanceTest : public test::BinanceLiveOrderFixture {
 protected:
  void SetUp() override {
    BinanceLiveOrderFixture::SetUp();
    ASSERT_TRUE(mountFolder.isValid());
    // Set before the manager starts, since a live mount cannot bind without a logged-in account.
    bindings->current = loggedIn("1");
    const QString path = mountFolder.path();
    // Mount files and, further down, the manager's logs share one temporary folder that goes away
    // with the test.
    store = std::make_unique<BlueprintTradeMountService>([path]() -> QCoro::Task<QString> { co_return QString(path); });
    BlueprintLiveRuntimeManager::Options options;
    // The manager gets a plain pointer to a fixture member, so it must be gone before the fixture
    // is.
    options.gateway = &held;
    options.services = services;
    options.bindingServices = bindings;
    options.notificationServices = notices;
    options.systemEventServices = events;
    options.logFolder = [path]() -> QCoro::Task<QString> { co_return QString(path); };
    // Clock and scheduler are the same object, so one advance() moves the timestamps and fires the
    // due timers together.
    options.clock = &time;
    options.scheduler = &time;
    manager = std::make_unique<BlueprintLiveRuntimeManager>(*store, options);
    manager->onInit();
  }
  void TearDown() override {
    // The manager works on *store, so it goes first. Both go before the base fixture takes down
    // what they were built on.
    manager.reset();
    store.reset();
    BinanceLiveOrderFixture::TearDown();
  }

  BlueprintTradeMount liveMount(bool confirmed = true) const {
    BlueprintTradeMount mount;
    mount.id = kMount;
    mount.blueprintId = document->id();
    mount.symbol = QStringLiteral("BTCUSDT");
    mount.marketType = BlueprintTradeMountMarketType::futures;
    mount.runtimeMode = BlueprintTradeMountRuntimeMode::live;
    mount.accountKey = kAccountKey;
    mount.accountPlatform = QStringLiteral("Binance");
    mount.riskConfig.insert(QStringLiteral("liveConfirmed"), confirmed);
    // Taken from the test clock, so the mount lies on the same time line as the manager's steps.
    mount.createdAtMs = time.nowMs();
    return mount;
  }
  // Reads the store and not the manager, so it shows what was saved. A missing mount reads as the
  // status of a default mount.
  BlueprintTradeMountStatus storedStatus() {
    return test::awaitSync(store->findById(kMount)).value_or(BlueprintTradeMount{}).status;
  }
  // Reads the database anew on each call, so it can be polled until a row changes.
  ValueList rows() { return test::awaitSync(database->getBlueprintLiveOrders(10, kMount)); }
  // The user-stream events the imitation queued for the key, handed to the
  // order service as its Binance user socket would.
  void deliverUserEvents() {
    for (const QByteArray& frame : binance.takeUserEvents(BinanceMarket::UsdtFutures, kKey)) {
      orders->ingestUserWsEvent(kAccountKey, WebSocketFrame(QString::fromUtf8(frame)), true,
                                QStringLiteral("Binance"));
    }
  }
  // The queue as JSON text, so a test can simply search it for a client order id.
  QString queuedOrderEvents() const {
    return json::writeText(manager->runtimeState(kMount).value(runtime::keys::eventQueueOrderUpdate));
  }

  QTemporaryDir mountFolder;
  std::shared_ptr<PricedGatewayServices> services = std::make_shared<PricedGatewayServices>();
  BlueprintLiveRuntimeGateway gateway{services, &time};
  // Must be declared after `gateway`, which it wraps, just as `gateway` must come after
  // `services`.
  HeldSnapshotGateway held{gateway};
  std::shared_ptr<test::ManagerBindingServices> bindings = std::make_shared<test::ManagerBindingServices>();
  std::shared_ptr<test::RecordingNotifications> notices = std::make_shared<test::RecordingNotifications>();
  std::shared_ptr<DrivenSystemEvents> events = std::make_shared<DrivenSystemEvents>();
  BlueprintDocumentPtr document = test::buyOnEveryBar();
  std::unique_ptr<BlueprintTradeMountService> store;
  std::unique_ptr<BlueprintLiveRuntimeManager> manager;
};

// Follows one mount through its life: start with an order, the fill, a wake from sleep, and a
// change of login. Each phase relies on the counts the one before it left behind.
TEST_F(LiveMountBinanceTest, ConfirmedMountTradesHearsItsOrderWakesAndStopsOnAnAccountSwitch) {
  ASSERT_TRUE(runBySeconds(manager->startMount(document, liveMount())))
      << manager->runtimeSnapshots().current().value(kMount).lastError.toStdString();
  // The start has already run a step by now. It was the first in its bar, so the blueprint bought
  // exactly once.
  const QList<test::BinanceOrder> placed = futuresOrders();
  ASSERT_EQ(placed.size(), 1);
  const QString clientId = placed[0].clientOrderId;
  EXPECT_TRUE(clientId.startsWith(QStringLiteral("zqb_"))) << clientId.toStdString();
  EXPECT_EQ(placed[0].type, QStringLiteral("MARKET"));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].value("clientOrderId"), Value(clientId));
  EXPECT_EQ(notices->titles, QStringList{QStringLiteral("Blueprint open order succeeded")});
  EXPECT_EQ(notices->cues, std::vector<AudioCue>{AudioCue::openPosition});

  // The fill comes back over the user stream to the mount's queue and row.
  ASSERT_TRUE(binance.fillOrder(BinanceMarket::UsdtFutures, kKey, placed[0].orderId, QStringLiteral("100")));
  deliverUserEvents();
  ASSERT_TRUE(pumpUntil([&] { return queuedOrderEvents().contains(clientId); })) << queuedOrderEvents().toStdString();
  // Queue and row are waited for separately, as one being up to date does not show that the other
  // is.
  ASSERT_TRUE(pumpUntil([&] { return rows().at(0).value("status") == Value("FILLED"); }))
      << json::writeText(Value(rows())).toStdString();
  EXPECT_EQ(notices->titles.last(), QStringLiteral("Blueprint order filled"));
  EXPECT_EQ(notices->cues.size(), 1u) << "the placement already sounded";

  // A wake within the bar: one step, no second order.
  const int steps = held.steps;
  events->power.add(SystemPowerEvent{SystemPowerEventKind::willSleep, time.nowMs()});
  // Stamped one second after the sleep, well inside the 15-minute bar. The blueprint buys only on
  // a bar's first step, so the extra step must not order.
  events->power.add(SystemPowerEvent{SystemPowerEventKind::didWake, time.nowMs() + 1'000});
  ASSERT_TRUE(pumpUntil([&] { return held.steps == steps + 1; }));
  // Turns the event loop once more, so that a surplus second step would show up in the count
  // below.
  testing::pumpEvents();
  EXPECT_EQ(held.steps, steps + 1);
  EXPECT_EQ(futuresOrders().size(), 1);

  // Another account logs in: the mount stops and no later bar trades.
  bindings->current = loggedIn("2");
  events->accountList.emit();
  ASSERT_TRUE(pumpUntil([&] { return storedStatus() == BlueprintTradeMountStatus::stopped; }));
  EXPECT_FALSE(manager->isRunning(kMount));
  // Twenty minutes is longer than one 15-minute bar, so a mount still running would reach a new
  // bar and buy again.
  time.advance(20 * 60'000);
  testing::pumpEvents();
  EXPECT_EQ(held.steps, steps + 1);
  EXPECT_EQ(futuresOrders().size(), 1);
}

// The stop lands while the step waits for its market snapshot: the order the
// step would have placed never reaches the exchange.
TEST_F(LiveMountBinanceTest, StopMidStepSendsNothing) {
  // Set before the start, so that the very first step is the one that waits.
  held.hold = true;
  auto starting = manager->startMount(document, liveMount());
  // The start has run up to the gate and is suspended there. Without this check the stop below
  // could land before any step began.
  ASSERT_EQ(held.heldCount(), 1u);
  // The stop has to finish while the step is still held; only then does the released step come
  // back to a run that has ended.
  test::awaitSync(manager->stopMount(kMount));
  held.release();
  // The start reports false, because its run was stopped before the first step was through.
  EXPECT_FALSE(runBySeconds(std::move(starting)));

  EXPECT_TRUE(futuresOrders().isEmpty());
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(notices->titles.isEmpty());
  EXPECT_EQ(storedStatus(), BlueprintTradeMountStatus::stopped);
}

// Only the truth value true confirms live trading.
TEST_F(LiveMountBinanceTest, UnconfirmedMountDoesNotStart) {
  // The null value marks the case without the key: the loop removes the entry for it instead of
  // storing a null.
  const std::vector<std::pair<const char*, Value>> cases = {
      {"false", Value(false)}, {"the text true", Value(QStringLiteral("true"))}, {"one", Value(1)}, {"absent", Value()}};
  for (const auto& [name, confirmation] : cases) {
    SCOPED_TRACE(name);
    BlueprintTradeMount mount = liveMount();
    if (confirmation.isNull()) {
      mount.riskConfig.remove(QStringLiteral("liveConfirmed"));
    } else {
      mount.riskConfig.insert(QStringLiteral("liveConfirmed"), confirmation);
    }
    EXPECT_FALSE(runBySeconds(manager->startMount(document, mount)));
    EXPECT_FALSE(manager->isRunning(kMount));
    // The reason is read from the runtime snapshot, which exists although the mount never ran.
    const BlueprintTradeRuntimeSnapshot snapshot = manager->runtimeSnapshots().current().value(kMount);
    EXPECT_EQ(snapshot.status, BlueprintTradeMountStatus::error);
    EXPECT_EQ(snapshot.lastError, tr(QStringLiteral("blueprint_trade_mount_live_unconfirmed")));
  }
  // The refusal comes before any market snapshot is asked for, so nothing could have been sized or
  // sent.
  EXPECT_EQ(held.steps, 0);
  EXPECT_TRUE(futuresOrders().isEmpty());
}

}  // namespace
}  // namespace kw
