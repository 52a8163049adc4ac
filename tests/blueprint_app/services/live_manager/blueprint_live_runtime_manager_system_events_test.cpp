/*
 * Tests how the live manager answers two outside sources: changes of the account list, and the
 * machine's sleep and wake notices. Fakes supply the accounts, the events, the gateway and the
 * clock. A test sends an event and reads its effect from the recorded log lines, the gateway's
 * calls and the stored mount status. Such work may finish only in later turns of the event loop,
 * which is why many checks wait in pumpUntil. Holding the folder or the gateway keeps a pass open
 * midway, so that a second event can land inside it. The last test uses the registry-backed event
 * services without a manager.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include "blueprint_app/services/gateway/live_gateway_test_services.h"
#include "blueprint_app/services/held_folder.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/services/runtime/gateway/fake_runtime_gateway.h"
#include "blueprint_core/services/templates/template_test_support.h"
#include "common/values/app_constants.h"
#include "foundation/diagnostics.h"
#include "services/system/channel_service_test_support.h"
#include "services/system/system_keep_alive_service.h"
#include "support/await_sync.h"
#include "support/event_turns.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace kw {
namespace {

using test::awaitSync;
using testing::pumpUntil;

// With the default platform, id 7 is the account that mounts name as "Binance:id:7". The tests
// also use the short form "id:7" for it.
Value account(const QString& id, const QString& platform = QStringLiteral("Binance"),
              const QString& name = QStringLiteral("main")) {
  return Value::object({{QStringLiteral("id"), id},
                        {QStringLiteral("platform"), platform},
                        {QStringLiteral("name"), name},
                        {QStringLiteral("isDefault"), 1}});
}

class Accounts : public BlueprintMountBindingServices {
 public:
  std::optional<Value> current;
  // Both accounts stay listed whoever is logged in, so a switch in these tests is a change of
  // `current` alone; nullopt there means logged out.
  ValueList rows{account(QStringLiteral("7")), account(QStringLiteral("8"))};
  std::optional<Value> currentLoggedInAccount() const override { return current; }
  ValueList accounts() const override { return rows; }
  std::optional<QString> defaultInterval() const override { return QStringLiteral("15m"); }
};

struct LoggedLine {
  QString mountId;
  QString type;
  Value payload;
};

// The account list and the keep-alive service's stream as the test drives
// them; log lines are recorded, not written.
class SystemEvents : public BlueprintLiveRuntimeSystemEventServices {
 public:
  // False plays a keep-alive service that isn't there yet: listenPowerEvents then subscribes
  // nothing and says so, which leaves the manager to try again at a later start.
  bool keepAlive = true;
  // The members below are mutable because the interface's methods are const, yet subscribing and
  // recording change them.
  mutable Signal<> accountList;
  mutable BroadcastStream<SystemPowerEvent> power;
  mutable std::vector<LoggedLine> lines;

  void watchAccountList(std::function<void()> onChange, Lifetime& lifetime) const override {
    accountList.subscribe(std::move(onChange), lifetime);
  }
  bool listenPowerEvents(BroadcastStream<SystemPowerEvent>::Listener listener, Lifetime& lifetime) const override {
    if (keepAlive) power.listen(std::move(listener), lifetime);
    return keepAlive;
  }
  void appendMountLog(const QString& mountId, const QString& type, const Value& payload) const override {
    // The deep copy keeps the payload as it was when logged, whatever the manager does with its
    // value afterwards.
    lines.push_back({mountId, type, payload.deepCopy()});
  }

  std::vector<LoggedLine> ofType(const QString& type) const {
    std::vector<LoggedLine> out;
    for (const LoggedLine& line : lines) {
      if (line.type == type) out.push_back(line);
    }
    return out;
  }
  // Keeps the order of logging and any repeats, so comparing the list checks the order of the
  // mounts and that none was handled twice.
  QStringList mountsOf(const QString& type) const {
    QStringList out;
    for (const LoggedLine& line : ofType(type)) out << line.mountId;
    return out;
  }
};

const QString kStopped = QStringLiteral("mount_stopped_account_changed");
const QString kSleep = QStringLiteral("system_will_sleep");
const QString kWake = QStringLiteral("system_did_wake_recover");

class ManagerSystemEventsTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    setDiagnosticSink([this](const QString& line) { printed << line; });
    document = test::buildTemplate("tpl_simple_trend_trading");
    ASSERT_TRUE(document);
    services->orderService = false;
    mountFolder.path = folder.path();
    // The store finds its folder through `mountFolder`, so a test can hold that lookup and leave a
    // store operation waiting.
    store = std::make_unique<BlueprintTradeMountService>([this] { return test::locate(&mountFolder); });
    manager = makeManager();
  }
  void TearDown() override {
    // The manager was built on a reference to the store, so it has to go first. The sink is
    // removed last, which still catches lines printed while the two shut down.
    manager.reset();
    store.reset();
    setDiagnosticSink({});
  }

  // Each manager shares the store, fakes and time of the fixture, so a test can swap in a fresh
  // one and lose only what the manager itself remembers. Clock and scheduler are the same object:
  // advancing it moves the time read and fires the timers together.
  std::unique_ptr<BlueprintLiveRuntimeManager> makeManager() {
    BlueprintLiveRuntimeManager::Options options;
    options.gateway = &gateway;
    options.services = services;
    options.bindingServices = accounts;
    options.systemEventServices = events;
    options.clock = &time;
    options.scheduler = &time;
    return std::make_unique<BlueprintLiveRuntimeManager>(*store, options);
  }

  BlueprintTradeMount paperMount(const QString& id) const {
    BlueprintTradeMount mount;
    mount.id = id;
    mount.blueprintId = document->id();
    mount.symbol = QStringLiteral("BTCUSDT");
    mount.marketType = BlueprintTradeMountMarketType::futures;
    return mount;
  }
  BlueprintTradeMount liveMount(const QString& id, const QString& accountKey) const {
    BlueprintTradeMount mount = paperMount(id);
    mount.runtimeMode = BlueprintTradeMountRuntimeMode::live;
    mount.accountKey = accountKey;
    mount.accountPlatform = QStringLiteral("Binance");
    mount.riskConfig.insert(QStringLiteral("liveConfirmed"), true);
    return mount;
  }
  void start(const BlueprintTradeMount& mount, bool executeImmediately = true) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the message names
    // the mount.
    ASSERT_TRUE(awaitSync(manager->startMount(document, mount, executeImmediately))) << mount.id.toStdString();
  }
  // The account list changed and `current` is who is logged in now.
  void accountListChanged(std::optional<Value> current) {
    // The account is set before the signal goes out, because listeners look up who is logged in
    // when they are called.
    accounts->current = std::move(current);
    events->accountList.emit();
  }
  void power(SystemPowerEventKind kind, qint64 timeMs) { events->power.add(SystemPowerEvent{kind, timeMs}); }

  size_t steps() const {
    size_t count = 0;
    // Counts steps by their market snapshot requests, which works because a step of this template
    // makes one. A held request is recorded too, so a step still in progress is already counted.
    for (const auto& call : gateway.calls) count += call.operation == QLatin1String("buildMarketSnapshot");
    return count;
  }
  BlueprintTradeMountStatus storedStatus(const QString& id) {
    return awaitSync(store->findById(id)).value_or(BlueprintTradeMount{}).status;
  }

  QTemporaryDir folder;
  test::HeldFolder mountFolder;
  ManualScheduler time;
  test::FakeRuntimeGateway gateway;
  std::shared_ptr<test::RecordingGatewayServices> services = std::make_shared<test::RecordingGatewayServices>();
  std::shared_ptr<Accounts> accounts = std::make_shared<Accounts>();
  std::shared_ptr<SystemEvents> events = std::make_shared<SystemEvents>();
  BlueprintDocumentPtr document;
  std::unique_ptr<BlueprintTradeMountService> store;
  std::unique_ptr<BlueprintLiveRuntimeManager> manager;
  QStringList printed;
};

// ---- Account switches ------------------------------------------------------------

struct AccountChange {
  const char* name;
  std::optional<Value> current;  // after the change
  bool liveStops;
};

TEST_F(ManagerSystemEventsTest, AccountChangeStopsLiveMountsOfAnotherAccountOnly) {
  // An account is its platform and id. Another id or a logout stops the live mount; a new name, or
  // the platform written as "BINANCE", is still the same account.
  const std::vector<AccountChange> cases = {
      {"another account", account(QStringLiteral("8")), true},
      {"logged out", std::nullopt, true},
      {"label edited", account(QStringLiteral("7"), QStringLiteral("Binance"), QStringLiteral("renamed")), false},
      {"platform letter case only", account(QStringLiteral("7"), QStringLiteral("BINANCE")), false},
  };
  for (const AccountChange& c : cases) {
    SCOPED_TRACE(c.name);
    accountListChanged(account(QStringLiteral("7")));
    events->lines.clear();
    start(liveMount(QStringLiteral("live"), QStringLiteral("Binance:id:7")));
    start(paperMount(QStringLiteral("paper")));

    accountListChanged(c.current);
    // Where nothing should stop, the second half of the condition is true at once, so this waits
    // only in the cases that expect a stop to reach the store.
    ASSERT_TRUE(pumpUntil([&] { return storedStatus(QStringLiteral("live")) != BlueprintTradeMountStatus::running ||
                                       !c.liveStops; }));
    EXPECT_EQ(manager->isRunning(QStringLiteral("live")), !c.liveStops);
    EXPECT_EQ(events->mountsOf(kStopped), c.liveStops ? QStringList{QStringLiteral("live")} : QStringList{});
    EXPECT_TRUE(manager->isRunning(QStringLiteral("paper"))) << "paper mounts keep running";
    if (c.liveStops) {
      EXPECT_EQ(storedStatus(QStringLiteral("live")), BlueprintTradeMountStatus::stopped);
      EXPECT_EQ(manager->runtimeSnapshots().current().value(QStringLiteral("live")).status,
                BlueprintTradeMountStatus::stopped);
    }
    awaitSync(manager->stopMount(QStringLiteral("live")));
    awaitSync(manager->stopMount(QStringLiteral("paper")));
  }
}

TEST_F(ManagerSystemEventsTest, LiveMountOfTheNewAccountKeepsRunning) {
  accounts->current = account(QStringLiteral("7"));
  start(liveMount(QStringLiteral("of7"), QStringLiteral("Binance:id:7")));
  // The binding already sees account 8 when the list change arrives.
  accounts->current = account(QStringLiteral("8"));
  // The key has no platform, yet it must match account 8, whose full key is logged below as
  // "Binance:id:8".
  start(liveMount(QStringLiteral("of8"), QStringLiteral("id:8")));

  accountListChanged(account(QStringLiteral("8")));
  ASSERT_TRUE(pumpUntil([&] { return !manager->isRunning(QStringLiteral("of7")); }));
  EXPECT_TRUE(manager->isRunning(QStringLiteral("of8")));
  const std::vector<LoggedLine> stops = events->ofType(kStopped);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].mountId, QStringLiteral("of7"));
  // The payload gives both sides of the mismatch, the mount's account and the one logged in now,
  // so the log alone explains the stop.
  EXPECT_EQ(stops[0].payload, Value::object({{QStringLiteral("reason"), QStringLiteral("account_changed")},
                                             {QStringLiteral("mountAccountKey"), QStringLiteral("Binance:id:7")},
                                             {QStringLiteral("mountPlatform"), QStringLiteral("Binance")},
                                             {QStringLiteral("currentAccountKey"), QStringLiteral("Binance:id:8")},
                                             {QStringLiteral("currentPlatform"), QStringLiteral("Binance")}}));
}

TEST_F(ManagerSystemEventsTest, SwitchingBackLeavesTheStoppedMountStopped) {
  accounts->current = account(QStringLiteral("7"));
  start(liveMount(QStringLiteral("live"), QStringLiteral("Binance:id:7")));
  accountListChanged(account(QStringLiteral("8")));
  ASSERT_TRUE(pumpUntil([&] { return storedStatus(QStringLiteral("live")) == BlueprintTradeMountStatus::stopped; }));

  accountListChanged(account(QStringLiteral("7")));
  // Ten minutes, many times the 60-second cadence, so a timer left over from the stopped run would
  // show up as a second step.
  time.advance(600'000);
  EXPECT_FALSE(manager->isRunning(QStringLiteral("live")));
  EXPECT_EQ(storedStatus(QStringLiteral("live")), BlueprintTradeMountStatus::stopped);
  EXPECT_EQ(events->ofType(kStopped).size(), 1u);
  EXPECT_EQ(steps(), 1u) << "no step after the stop";
  // The user starts it again by hand.
  start(liveMount(QStringLiteral("live"), QStringLiteral("Binance:id:7")));
  EXPECT_TRUE(manager->isRunning(QStringLiteral("live")));
}

// A second change while the first pass waits on the store starts its own
// pass against the newest account; neither stops a mount twice.
TEST_F(ManagerSystemEventsTest, ChangeDuringAPassStopsEachMountOnce) {
  accounts->current = account(QStringLiteral("7"));
  start(liveMount(QStringLiteral("a"), QStringLiteral("Binance:id:7")));
  start(liveMount(QStringLiteral("b"), QStringLiteral("id:7")));
  mountFolder.hold = true;
  accountListChanged(std::nullopt);
  // The line for a is there although its stop hasn't reached the store, so logging comes before
  // the wait. b isn't logged yet, which shows that a pass handles one mount at a time.
  ASSERT_EQ(events->mountsOf(kStopped), QStringList{QStringLiteral("a")}) << "the first pass waits on a's stop";
  accountListChanged(account(QStringLiteral("8")));
  accountListChanged(account(QStringLiteral("8")));  // no change: no pass
  // Cleared before the waiting calls are let go, so that the store work they lead to isn't held in
  // turn.
  mountFolder.hold = false;
  while (!mountFolder.waiting.empty()) mountFolder.releaseFirst();
  ASSERT_TRUE(pumpUntil([&] { return storedStatus(QStringLiteral("a")) == BlueprintTradeMountStatus::stopped &&
                                     storedStatus(QStringLiteral("b")) == BlueprintTradeMountStatus::stopped; }));
  EXPECT_EQ(events->mountsOf(kStopped), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  // Entry 1 is b. It names account 8 and not the logout that began the first pass, so b was judged
  // against the newest account.
  EXPECT_EQ(events->ofType(kStopped)[1].payload.value(QStringLiteral("currentAccountKey")),
            Value(QStringLiteral("Binance:id:8")));
}

// ---- Sleep and wake ----------------------------------------------------------------

TEST_F(ManagerSystemEventsTest, WakeRunsOneStepOfEachMountInStartOrderAndNoBurst) {
  // Enough mounts that no hash order matches the start order by chance.
  const QStringList order{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid"),
                          QStringLiteral("m10"),  QStringLiteral("m2"),    QStringLiteral("b")};
  for (const QString& id : order) start(paperMount(id));
  // Manual time stands still while the mounts start, so this one value is the last execution time
  // of all six.
  const qint64 startedAt = time.nowMs();
  ASSERT_EQ(steps(), 6u);

  power(SystemPowerEventKind::willSleep, 1'000);
  EXPECT_EQ(events->mountsOf(kSleep), order);
  EXPECT_EQ(events->ofType(kSleep)[0].payload,
            Value::object({{QStringLiteral("timeMs"), 1'000}, {QStringLiteral("lastExecutionAtMs"), startedAt}}));
  EXPECT_EQ(steps(), 6u) << "a sleep notice steps nothing";

  // The machine slept through several cadences; its timers did not fire.
  power(SystemPowerEventKind::didWake, 361'000);
  // Six more steps, one for each mount, although the notices are six minutes apart: missed
  // cadences are not made up one by one.
  ASSERT_TRUE(pumpUntil([&] { return steps() == 12u; }));
  EXPECT_EQ(events->mountsOf(kWake), order);
  // The sleep length is the difference of the two notices, 361,000 - 1,000 = 360,000. The last
  // execution is still the start, since the line is written before the mount's wake step.
  EXPECT_EQ(events->ofType(kWake)[5].payload, Value::object({{QStringLiteral("timeMs"), 361'000},
                                                             {QStringLiteral("sleptMs"), 360'000},
                                                             {QStringLiteral("lastExecutionAtMs"), startedAt}}));
  // The manual clock hasn't moved since the starts, as the notices carry times of their own. The
  // timers therefore fire 60,000 ms after the start, and the wake step in between neither delays
  // nor replaces them.
  time.advance(59'999);
  EXPECT_EQ(steps(), 12u) << "the timers keep their own pace";
  time.advance(1);
  EXPECT_EQ(steps(), 18u);
}

struct PowerSequence {
  const char* name;
  std::vector<SystemPowerEvent> events;
  std::vector<qint64> sleptMs;  // of each wake
};

TEST_F(ManagerSystemEventsTest, WakeMeasuresFromTheLastSleepNotice) {
  using K = SystemPowerEventKind;
  // A wake doesn't use up the sleep notice: a second wake at 71,000 again measures from 1,000 and
  // gives 70,000. Without a notice the length is 0, and so it is when the wake is stamped earlier,
  // where 4,000 - 5,000 would be negative.
  const std::vector<PowerSequence> cases = {
      {"sleep then wake", {{K::willSleep, 1'000}, {K::didWake, 61'000}}, {60'000}},
      {"wake with no sleep seen", {{K::didWake, 61'000}}, {0}},
      {"second wake after the same sleep", {{K::willSleep, 1'000}, {K::didWake, 61'000}, {K::didWake, 71'000}},
       {60'000, 70'000}},
      {"wake stamped before the sleep", {{K::willSleep, 5'000}, {K::didWake, 4'000}}, {0}},
  };
  for (const PowerSequence& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh manager each time: the last sleep notice lives in it.
    manager = makeManager();
    events->lines.clear();
    start(paperMount(QStringLiteral("m1")));
    for (const SystemPowerEvent& event : c.events) power(event.kind, event.timeMs);
    ASSERT_TRUE(pumpUntil([&] { return events->ofType(kWake).size() == c.sleptMs.size(); }));
    std::vector<qint64> slept;
    for (const LoggedLine& line : events->ofType(kWake)) {
      slept.push_back(line.payload.value(QStringLiteral("sleptMs")).toInt());
    }
    EXPECT_EQ(slept, c.sleptMs);
  }
}

TEST_F(ManagerSystemEventsTest, WakeWhileAStepRunsAddsNoSecondStep) {
  start(paperMount(QStringLiteral("m1")));
  gateway.hold = true;
  // Fires the regular timer, whose step then stays suspended in the gateway while the wake
  // arrives.
  time.advance(60'000);
  ASSERT_EQ(gateway.heldCount(), 1u);
  power(SystemPowerEventKind::didWake, time.nowMs());
  // The wake is logged even though its step is skipped, so a log line alone doesn't prove that a
  // step ran.
  EXPECT_EQ(events->mountsOf(kWake), QStringList{QStringLiteral("m1")});
  EXPECT_EQ(steps(), 2u) << "the running step's guard skipped the wake step";
  gateway.release();
  power(SystemPowerEventKind::didWake, time.nowMs());
  ASSERT_TRUE(pumpUntil([&] { return steps() == 3u; })) << "the guard was let go";
}

TEST_F(ManagerSystemEventsTest, StoppedMountsNeitherLogNorStepOnSleepAndWake) {
  start(paperMount(QStringLiteral("kept")));
  start(paperMount(QStringLiteral("gone")));
  awaitSync(manager->stopMount(QStringLiteral("gone")));
  power(SystemPowerEventKind::willSleep, 1'000);
  power(SystemPowerEventKind::didWake, 2'000);
  // Two starts and one wake step for `kept`; `gone` adds nothing after its stop.
  ASSERT_TRUE(pumpUntil([&] { return steps() == 3u; }));
  EXPECT_EQ(events->mountsOf(kSleep), QStringList{QStringLiteral("kept")});
  EXPECT_EQ(events->mountsOf(kWake), QStringList{QStringLiteral("kept")});

  // Stopped while the wake pass waits on an earlier mount's step.
  start(paperMount(QStringLiteral("later")));
  gateway.hold = true;
  power(SystemPowerEventKind::didWake, 3'000);
  // The pass is suspended in the step of `kept`, which started first, and hasn't come to `later`.
  // The stop below therefore falls between choosing the mounts and stepping them.
  ASSERT_EQ(gateway.heldCount(), 1u);
  awaitSync(manager->stopMount(QStringLiteral("later")));
  gateway.release();
  ASSERT_TRUE(pumpUntil([&] { return gateway.heldCount() == 0; }));
  EXPECT_EQ(events->mountsOf(kWake), (QStringList{QStringLiteral("kept"), QStringLiteral("kept")}));
  // The three from before, the start of `later`, and the second wake step of `kept`. The pass
  // checks `later` again when its turn comes and neither logs nor steps it.
  EXPECT_EQ(steps(), 5u);
}

// A delayed start's first-run timer counts as running: a wake steps it.
TEST_F(ManagerSystemEventsTest, WakeStepsAMountWaitingForItsFirstRun) {
  start(paperMount(QStringLiteral("m1")), false);
  power(SystemPowerEventKind::didWake, 5'000);
  ASSERT_TRUE(pumpUntil([&] { return steps() == 1u; }));
  // Zero means that no step has run yet: the line is written before the wake gives the mount its
  // first one.
  EXPECT_EQ(events->ofType(kWake)[0].payload.value(QStringLiteral("lastExecutionAtMs")), Value(0));
}

// ---- Binding the sources -------------------------------------------------------------

TEST_F(ManagerSystemEventsTest, SourcesBindOnceAndLetGoOnClose) {
  // Each source is bound on its own: without the keep-alive service the account list is still
  // heard, and the missing power subscription can follow later.
  events->keepAlive = false;
  manager->onInit();
  EXPECT_EQ(events->power.listenerCount(), 0u);
  EXPECT_EQ(events->accountList.listenerCount(), 1u);

  // A later start finds the keep-alive service; further starts bind nothing.
  events->keepAlive = true;
  start(paperMount(QStringLiteral("m1")));
  start(paperMount(QStringLiteral("m2")));
  manager->onInit();
  EXPECT_EQ(events->power.listenerCount(), 1u);
  EXPECT_EQ(events->accountList.listenerCount(), 1u);

  // A stream error is printed and the subscription stays.
  events->power.addError(std::make_exception_ptr(std::runtime_error("bus gone")));
  EXPECT_EQ(printed.filter(QStringLiteral("蓝图系统电源事件监听失败: bus gone")).size(), 1) << printed.join(u'\n').toStdString();
  power(SystemPowerEventKind::didWake, 1'000);
  // Two starts and one wake step for each mount, which proves that the listener still works after
  // the error.
  ASSERT_TRUE(pumpUntil([&] { return steps() == 4u; }));

  manager->onClose();
  EXPECT_EQ(events->power.listenerCount(), 0u);
  EXPECT_EQ(events->accountList.listenerCount(), 0u);
}

// The registry view: the account list's later changes and the keep-alive
// service's events once that service is registered.
class LiveRuntimeSystemEventRegistryTest : public testing::ChannelServiceTest {};

TEST_F(LiveRuntimeSystemEventRegistryTest, HearsTheAccountListAndTheKeepAliveEvents) {
  const BlueprintLiveRuntimeSystemEventServices view;
  Lifetime lifetime;
  std::vector<SystemPowerEvent> heard;
  BroadcastStream<SystemPowerEvent>::Listener listener;
  listener.onData = [&](const SystemPowerEvent& event) { heard.push_back(event); };
  // False also tells the caller that nothing was subscribed. The same listener is passed again
  // below, and the single event heard shows that it is registered once.
  EXPECT_FALSE(view.listenPowerEvents(listener, lifetime)) << "no keep-alive service yet";
  auto& keepAlive = ServiceRegistry::instance().put(std::make_unique<SystemKeepAliveService>());
  ASSERT_TRUE(view.listenPowerEvents(listener, lifetime));
  keepAlive.events().add(SystemPowerEvent{SystemPowerEventKind::didWake, 5'000});
  EXPECT_EQ(heard, (std::vector<SystemPowerEvent>{{SystemPowerEventKind::didWake, 5'000}}));

  int changes = 0;
  view.watchAccountList([&] { ++changes; }, lifetime);
  // Subscribing doesn't report the current list. A manager that binds at startup therefore doesn't
  // take the existing account for a switch.
  EXPECT_EQ(changes, 0) << "not for the list as it is";
  AppConstants::apiAccount().refresh();
  EXPECT_EQ(changes, 1);
  // Ends the subscription, so the refresh after it isn't counted and the callback can't run once
  // the local `changes` is gone.
  lifetime.release();
  AppConstants::apiAccount().refresh();
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace kw
