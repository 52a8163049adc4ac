/*
 * Checks how mounted blueprints start, step, stop, recover and restart, driving the manager with a
 * clock that the tests move by hand. A start first passes its checks, then steps at once or after
 * twenty seconds, and from then on a timer steps it at its cadence. The outcome is read from
 * several sides: the stored mount, the published snapshot and the runtime state, while
 * executions() counts the steps. Market data can be held back or made to fail, so that a stop, a
 * newer start or an error lands inside a step.
 */
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include "blueprint_app/services/live_manager/live_runtime_manager_fixture.h"
#include "common/i18n/translation.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using test::awaitSync;

class LiveRuntimeManagerTest : public test::LiveRuntimeManagerFixture {
 public:
  void SetUp() override {
    LiveRuntimeManagerFixture::SetUp();
    candles.blank = true;  // the steps see no market data
  }

  // Turns the paper mount into a live one. The id 7 and the platform in its account key are the
  // ones the tests put into bindingServices->current to log in; the two must agree for a start to
  // be accepted. With confirmed false the account still matches, so only the confirmation can be
  // the reason for a refusal.
  BlueprintTradeMount liveMount(bool confirmed) const {
    BlueprintTradeMount mount = paperMount();
    mount.runtimeMode = BlueprintTradeMountRuntimeMode::live;
    mount.accountKey = QStringLiteral("Binance:id:7");
    mount.accountPlatform = QStringLiteral("Binance");
    mount.riskConfig.insert(QStringLiteral("liveConfirmed"), confirmed);
    return mount;
  }
};

TEST_F(LiveRuntimeManagerTest, PaperMountRunsAtOnceThenAtItsCadence) {
  // Time moves only through time.advance, so the stored start time can be compared exactly instead
  // of within a tolerance.
  const qint64 startMs = time.nowMs();
  // Without the third argument the first step is part of the start: once the task has finished,
  // one execution is already counted. Passing false puts that step off.
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  EXPECT_TRUE(manager->isRunning(QStringLiteral("m1")));
  EXPECT_EQ(executions(), 1u);

  const auto mount = stored();
  ASSERT_TRUE(mount);
  EXPECT_EQ(mount->status, BlueprintTradeMountStatus::running);
  EXPECT_EQ(mount->startedAtMs, startMs);
  EXPECT_EQ(mount->blueprintHash, BlueprintMountBinding::blueprintDocumentHash(*document));
  EXPECT_TRUE(mount->accountKey.isEmpty()) << "a paper mount keeps its empty account";
  EXPECT_EQ(snapshot().status, BlueprintTradeMountStatus::running);

  const Value state = manager->runtimeState(QStringLiteral("m1"));
  EXPECT_EQ(state.value(QStringLiteral("context.mountId")), Value(QStringLiteral("m1")));
  EXPECT_EQ(state.value(QStringLiteral("runtime.liveConfirmed")), Value(false));

  // 15-minute bars on paper: once a minute.
  time.advance(59'999);
  // One millisecond short of the minute nothing may have run; the next millisecond makes the
  // second execution.
  EXPECT_EQ(executions(), 1u);
  time.advance(1);
  EXPECT_EQ(executions(), 2u);
  time.advance(120'000);
  // Two more minutes are two more ticks: 2 + 120,000 / 60,000 = 4.
  EXPECT_EQ(executions(), 4u);
}

TEST_F(LiveRuntimeManagerTest, DelayedStartStoppedWithinTheDelayNeverRuns) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(), false)));
  EXPECT_EQ(executions(), 0u);
  time.advance(10'000);
  // Only 10 of the 20 seconds have passed, so the first step is still pending and the stop has to
  // cancel it. The ten minutes after it would show a leftover timer.
  awaitSync(manager->stopMount(QStringLiteral("m1")));
  time.advance(600'000);
  EXPECT_EQ(executions(), 0u);
  EXPECT_EQ(stored()->status, BlueprintTradeMountStatus::stopped);
  EXPECT_EQ(snapshot().status, BlueprintTradeMountStatus::stopped);
}

TEST_F(LiveRuntimeManagerTest, DelayedStartRunsAfterTwentySecondsThenAtItsCadence) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(), false)));
  time.advance(19'999);
  EXPECT_EQ(executions(), 0u);
  time.advance(1);
  EXPECT_EQ(executions(), 1u);
  time.advance(60'000);
  EXPECT_EQ(executions(), 2u);
}

// One start that must be refused. The mount is built by a function because liveMount belongs to
// the fixture, and expectedKey is a translation key, compared after tr().
struct RefusedStart {
  const char* name;
  std::function<BlueprintTradeMount(const LiveRuntimeManagerTest&)> mount;
  bool loggedIn;
  QString expectedKey;
};

TEST_F(LiveRuntimeManagerTest, LiveMountsNeedTheirAccountAndConfirmation) {
  const std::vector<RefusedStart> cases = {
      {"unconfirmed", [](const auto& t) { return t.liveMount(false); }, true,
       QStringLiteral("blueprint_trade_mount_live_unconfirmed")},
      {"no account key", [](const auto& t) {
         BlueprintTradeMount mount = t.liveMount(true);
         mount.accountKey.clear();
         return mount;
       }, true, QStringLiteral("please_login_account")},
      {"nobody logged in", [](const auto& t) { return t.liveMount(true); }, false,
       QStringLiteral("please_login_account")},
  };
  for (const RefusedStart& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the login of the case before has to be cleared. Otherwise
    // "nobody logged in" would run with an account.
    bindingServices->current.reset();
    if (c.loggedIn) {
      bindingServices->current = Value::object({{QStringLiteral("id"), QStringLiteral("7")},
                                                {QStringLiteral("platform"), QStringLiteral("Binance")},
                                                {QStringLiteral("name"), QStringLiteral("main")}});
    }
    const BlueprintTradeMount mount = c.mount(*this);
    // Stored before the start, so the status and error read below are what the refused start wrote
    // over this mount.
    awaitSync(store->upsert(mount));
    EXPECT_FALSE(awaitSync(manager->startMount(document, mount)));
    EXPECT_FALSE(manager->isRunning(mount.id));
    // The count runs on across the cases, so zero here means that no case so far has stepped.
    EXPECT_EQ(executions(), 0u);
    EXPECT_EQ(stored()->status, BlueprintTradeMountStatus::error);
    EXPECT_EQ(stored()->lastError, tr(c.expectedKey));
    EXPECT_EQ(snapshot().lastError, tr(c.expectedKey));
  }
}

TEST_F(LiveRuntimeManagerTest, ConfirmedLiveMountRunsWithTheConfirmationInItsState) {
  bindingServices->current = Value::object({{QStringLiteral("id"), QStringLiteral("7")},
                                            {QStringLiteral("platform"), QStringLiteral("Binance")},
                                            {QStringLiteral("name"), QStringLiteral("main")}});
  ASSERT_TRUE(awaitSync(manager->startMount(document, liveMount(true))));
  EXPECT_EQ(manager->runtimeState(QStringLiteral("m1")).value(QStringLiteral("runtime.liveConfirmed")), Value(true));
  // 15-minute bars live: every 15 seconds.
  time.advance(15'000);
  // The first execution came with the start and the second with the tick at 15 seconds.
  EXPECT_EQ(executions(), 2u);
}

TEST_F(LiveRuntimeManagerTest, FailedChecksEndARunUnderWay) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  BlueprintTradeMount spot = paperMount();
  spot.marketType = BlueprintTradeMountMarketType::spot;
  BlueprintDocument::Changes changes;
  // The insert below must not reach the metadata of the shared document, which the first run was
  // started with, so it goes into a copy.
  Value metadata = document->metadata().shallowCopy();
  metadata.insert(QStringLiteral("projectMarketScope"), QStringLiteral("futures"));
  changes.metadata = metadata;
  // A spot mount does not fit a blueprint scoped to futures. The refusal also ends the run already
  // going under the same id, rather than leaving the old one trading on.
  EXPECT_FALSE(awaitSync(manager->startMount(document->copyWith(changes), spot)));
  EXPECT_FALSE(manager->isRunning(QStringLiteral("m1")));
  EXPECT_EQ(stored()->status, BlueprintTradeMountStatus::error);
  time.advance(600'000);
  // The one execution is from the first start; ten minutes without another show that its timer
  // went too.
  EXPECT_EQ(executions(), 1u);
}

// A stop while the step waits for market data: the step's result is dropped.
TEST_F(LiveRuntimeManagerTest, StopMidStepPublishesNothing) {
  gateway.hold = true;
  // Not awaited here: the task runs up to the held market data and stays there, which leaves room
  // for the stop below.
  auto starting = manager->startMount(document, paperMount());
  ASSERT_EQ(gateway.heldCount(), 1u);
  awaitSync(manager->stopMount(QStringLiteral("m1")));
  const Value stateAtStop = manager->runtimeState(QStringLiteral("m1"));
  gateway.release();
  EXPECT_FALSE(awaitSync(std::move(starting)));

  EXPECT_FALSE(manager->isRunning(QStringLiteral("m1")));
  EXPECT_EQ(snapshot().status, BlueprintTradeMountStatus::stopped);
  EXPECT_EQ(snapshot().lastTrigger, QString());
  // Compares identity, not content: even an equal state put in its place by the late step would
  // fail.
  EXPECT_TRUE(manager->runtimeState(QStringLiteral("m1")).sameRef(stateAtStop));
  EXPECT_EQ(stored()->status, BlueprintTradeMountStatus::stopped);
  time.advance(600'000);
  // The dropped step still counts as an execution, since it had begun; no tick follows it.
  EXPECT_EQ(executions(), 1u);
}

// Two starts of one mount: the older, still waiting, gives way.
TEST_F(LiveRuntimeManagerTest, OnlyTheNewestStartRuns) {
  gateway.hold = true;
  auto first = manager->startMount(document, paperMount());
  ASSERT_EQ(gateway.heldCount(), 1u);
  // Lifts the hold for later requests only. The first start stays stuck until release().
  gateway.hold = false;
  EXPECT_TRUE(awaitSync(manager->startMount(document, paperMount(), false)));
  gateway.release();
  EXPECT_FALSE(awaitSync(std::move(first)));

  EXPECT_TRUE(manager->isRunning(QStringLiteral("m1")));
  // Taken after the first start gave way, so the checks below count only what the second start's
  // timer adds.
  const size_t before = executions();
  time.advance(20'000);
  EXPECT_EQ(executions(), before + 1);
  time.advance(60'000);
  EXPECT_EQ(executions(), before + 2) << "one timer only";
}

TEST_F(LiveRuntimeManagerTest, RestoreRestartsRunningMountsAndFlagsMissingBlueprints) {
  BlueprintTradeMount running = paperMount(QStringLiteral("m1"));
  running.status = BlueprintTradeMountStatus::running;
  BlueprintTradeMount orphan = paperMount(QStringLiteral("m2"));
  orphan.status = BlueprintTradeMountStatus::running;
  // No document with this id is handed to the restore, so m2 has to end in error although it was
  // running.
  orphan.blueprintId = QStringLiteral("bp_gone");
  BlueprintTradeMount paused = paperMount(QStringLiteral("m3"));
  paused.status = BlueprintTradeMountStatus::paused;
  for (const auto& mount : {running, orphan, paused}) awaitSync(store->upsert(mount));

  // A new process over the same folder.
  manager.reset();
  // The old manager was built on the old store, so it is destroyed before the store is replaced.
  store = makeStore();
  manager = makeManager(*store);
  awaitSync(manager->restoreRunningMounts({document}));

  EXPECT_TRUE(manager->isRunning(QStringLiteral("m1")));
  EXPECT_FALSE(manager->isRunning(QStringLiteral("m2")));
  EXPECT_FALSE(manager->isRunning(QStringLiteral("m3")));
  EXPECT_EQ(stored(QStringLiteral("m2"))->status, BlueprintTradeMountStatus::error);
  EXPECT_EQ(stored(QStringLiteral("m2"))->lastError, tr(QStringLiteral("blueprint_trade_mount_blueprint_missing")));
  EXPECT_EQ(stored(QStringLiteral("m3"))->status, BlueprintTradeMountStatus::paused);
  const Value state = manager->runtimeState(QStringLiteral("m1"));
  EXPECT_EQ(state.value(QStringLiteral("event.start.fired")), Value(true));
  // Only the order-free warm-up of a mount that shows nothing runs at once;
  // the first timed step comes after the delay.
  EXPECT_EQ(executions(), 1u);
  time.advance(19'999);
  EXPECT_EQ(executions(), 1u);
  time.advance(1);
  EXPECT_EQ(executions(), 2u);
}

TEST_F(LiveRuntimeManagerTest, HotUpdateChangesValuesOnlyAndKeepsTheRun) {
  const qint64 startMs = time.nowMs();
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  time.advance(1'000);

  BlueprintTradeMount moved = paperMount();
  moved.symbol = QStringLiteral("ETHUSDT");
  // Another symbol is not a change of values, so the hot update is refused and causes no step.
  EXPECT_FALSE(awaitSync(manager->updateRunningMount(document, moved)));
  EXPECT_EQ(executions(), 1u);

  BlueprintTradeMount tuned = paperMount();
  tuned.parameterValues.insert(QStringLiteral("n_trend_ema_fast::period"), 9);
  tuned.riskConfig.insert(QStringLiteral("allowReverse"), true);
  EXPECT_TRUE(awaitSync(manager->updateRunningMount(document, tuned)));
  EXPECT_EQ(executions(), 2u) << "one execution at once";
  const Value after = manager->runtimeState(QStringLiteral("m1"));
  EXPECT_EQ(after.value(QStringLiteral("risk.allowReverse")), Value(true));
  EXPECT_EQ(stored()->startedAtMs, startMs);
  // 1,000 + 59,000 ms is exactly one minute after the start. A timer restarted by the update would
  // not tick before 61,000 ms.
  time.advance(59'000);
  EXPECT_EQ(executions(), 3u) << "the timer and its cadence stay";
}

TEST_F(LiveRuntimeManagerTest, ExecutionAfterAFailureStoresRunningAgain) {
  const qint64 startMs = time.nowMs();
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  candles.failReads = true;
  time.advance(60'000);
  awaitSync(store->load());
  ASSERT_EQ(stored()->status, BlueprintTradeMountStatus::error);
  EXPECT_FALSE(stored()->lastError.isEmpty());
  EXPECT_EQ(snapshot().status, BlueprintTradeMountStatus::error);
  // isRunning follows the timer, not the status: a failed step leaves the mount in error but still
  // scheduled, which is what lets the next tick recover it.
  EXPECT_TRUE(manager->isRunning(QStringLiteral("m1"))) << "the timer stays";
  EXPECT_TRUE(lines.filter(QStringLiteral("蓝图挂载实例执行失败: ")).size() == 1) << lines.join(u'\n').toStdString();

  candles.failReads = false;
  time.advance(60'000);
  const auto mount = stored();
  EXPECT_EQ(mount->status, BlueprintTradeMountStatus::running);
  EXPECT_TRUE(mount->lastError.isEmpty());
  // Recovery is not a new start, so the original start time is kept.
  EXPECT_EQ(mount->startedAtMs, startMs);
  EXPECT_EQ(snapshot().status, BlueprintTradeMountStatus::running);
}

// Steps draw new scenes every minute; the file holds none of them, so only
// the starts write it, and the store in memory still shows each new scene.
TEST_F(LiveRuntimeManagerTest, StepsOfRunningMountsWriteNoMountFile) {
  int writes = 0;
  const QString path = folder.path();
  manager.reset();
  // The write function counts each call and then passes it to the normal writer, so the store
  // still writes its file.
  store = std::make_unique<BlueprintTradeMountService>([path]() -> QCoro::Task<QString> { co_return QString(path); },
                                                       [&writes](QIODevice& file, const QByteArray& bytes) {
                                                         ++writes;
                                                         return BlueprintTradeMountService::writeWhole(file, bytes);
                                                       });
  manager = makeManager(*store);
  for (const char* id : {"m1", "m2", "m3"}) ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(id))));
  // The starts do write, so the baseline is taken after all three.
  const int started = writes;
  const size_t stepped = executions();
  time.advance(10 * 60'000);
  // Three mounts with ten one-minute ticks each make 30 steps.
  EXPECT_EQ(executions(), stepped + 30);
  EXPECT_EQ(writes, started);
  for (const char* id : {"m1", "m2", "m3"})
    EXPECT_EQ(stored(id)->chartVisualScene, snapshot(id).chartVisualScene) << id;
}

}  // namespace
}  // namespace kw
