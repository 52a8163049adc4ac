#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_logs.h"
#include "blueprint_app/services/live_manager/live_runtime_manager_fixture.h"
#include "foundation/completion.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

#include <deque>
#include <tuple>

namespace kw {
namespace {

using test::awaitSync;

// A worker that has not answered yet: each handed-over evaluation waits
// until the test runs it, and its step resumes right after.
class HeldSteps {
 public:
  WorkOffload executor() {
    return [this](std::function<void()> work) { return hold(std::move(work)); };
  }
  size_t waiting() const { return held_.size(); }
  void runOldest() {
    Held oldest = std::move(held_.front());
    held_.pop_front();
    oldest.work();
    oldest.done.complete();
  }

 private:
  struct Held {
    std::function<void()> work;
    Completion done;
  };
  QCoro::Task<void> hold(std::function<void()> work) {
    const Completion done;
    held_.push_back({std::move(work), done});
    co_await done.wait();
  }
  std::deque<Held> held_;
};

class LiveRuntimeManagerWorkerTest : public test::LiveRuntimeManagerFixture {
 public:
  void SetUp() override {
    LiveRuntimeManagerFixture::SetUp();
    if (!detail::copiesOnWrite()) GTEST_SKIP() << "shared-reference values step inline";
    stepExecutor = held.executor();
    reopen();
  }
  // Steps still out come back, as the worker would finish them, while their
  // manager lives: none is left waiting past the test.
  void TearDown() override {
    while (held.waiting() > 0) held.runOldest();
    LiveRuntimeManagerFixture::TearDown();
  }
  // Started with its first step held on the worker.
  void startWithAStepOut() {
    ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(), false)));
    time.advance(20'000);
    ASSERT_EQ(held.waiting(), 1u);
  }
  qsizetype executionsLogged() const {
    return logTypes().count(BlueprintLiveRuntimeManagerLogs::kExecution);
  }
  // The engine writes this key into every step's state.
  bool applied() const { return manager->runtimeState(QStringLiteral("m1")).contains(QStringLiteral("context.blueprintId")); }

  HeldSteps held;
};

TEST_F(LiveRuntimeManagerWorkerTest, AStepIsAppliedWhenItComesBackAndTheNextWaitsForIt) {
  startWithAStepOut();
  EXPECT_EQ(executions(), 1u);
  EXPECT_FALSE(applied()) << "nothing applied while the step is out";
  time.advance(60'000);
  EXPECT_EQ(held.waiting(), 1u) << "the tick while a step is out steps nothing";
  EXPECT_EQ(executions(), 1u);

  held.runOldest();
  EXPECT_TRUE(applied());
  EXPECT_EQ(executionsLogged(), 1);
  EXPECT_FALSE(snapshot().lastTrigger.isEmpty());
  ASSERT_EQ(held.waiting(), 1u) << "the scene shown before is let go on the worker";
  held.runOldest();

  time.advance(60'000);
  ASSERT_EQ(held.waiting(), 1u);
  EXPECT_EQ(executions(), 2u);
  held.runOldest();
  EXPECT_EQ(executionsLogged(), 2);
}

// A scene at the plot cap: one plot node of 6,000 points.
Value sceneAtThePointCap() {
  ValueList points;
  for (qint64 i = 0; i < 6'000; ++i)
    points.push_back(Value::object({{QStringLiteral("time"), i}, {QStringLiteral("value"), 1.0}}));
  const Value node = Value::object({{QStringLiteral("id"), QStringLiteral("p")},
                                    {QStringLiteral("kind"), QStringLiteral("plot")},
                                    {QStringLiteral("points"), Value(std::move(points))}});
  const Value layer = Value::object({{QStringLiteral("id"), QStringLiteral("plots")},
                                     {QStringLiteral("nodes"), Value(ValueList{node})}});
  return Value::object({{QStringLiteral("layers"), Value(ValueList{layer})}});
}

// A run at the caps, stopped and started again: the scene it showed and the
// state it kept are let go on the worker, not where the stop or the start
// runs. A light scene goes at once.
TEST_F(LiveRuntimeManagerWorkerTest, AStoppedRunsSceneAtTheCapsIsLetGoOnTheWorker) {
  BlueprintTradeMount restored = paperMount();
  restored.chartVisualScene = sceneAtThePointCap();
  ASSERT_TRUE(awaitSync(manager->startMount(document, restored, false, true)));
  ASSERT_EQ(held.waiting(), 0u);

  awaitSync(manager->stopMount(QStringLiteral("m1")));
  EXPECT_EQ(held.waiting(), 1u) << "the shown scene";
  while (held.waiting() > 0) held.runOldest();
  EXPECT_TRUE(manager->runtimeState(QStringLiteral("m1")).contains(QStringLiteral("chart.visual.scene")))
      << "the stopped run's state stays readable";

  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(), false)));
  EXPECT_EQ(held.waiting(), 1u) << "the stopped run's state";
  while (held.waiting() > 0) held.runOldest();

  awaitSync(manager->stopMount(QStringLiteral("m1")));
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(), false)));
  EXPECT_EQ(held.waiting(), 0u) << "a light scene is let go where it is dropped";
}

struct StaleCase {
  const char* name;
  std::function<void(LiveRuntimeManagerWorkerTest&)> change;
  BlueprintTradeMountStatus status;
  bool stepsAgain;  // a hot update steps again at once with its values
};

// Where the step waits while its run changes: its evaluation on the worker,
// or (in both value modes) its market snapshot, before the hand-over.
enum class Wait { worker, snapshot };

class LiveRuntimeManagerStaleStepTest : public LiveRuntimeManagerWorkerTest,
                                        public ::testing::WithParamInterface<std::tuple<StaleCase, Wait>> {
 public:
  void SetUp() override {
    if (std::get<Wait>(GetParam()) == Wait::worker) return LiveRuntimeManagerWorkerTest::SetUp();
    LiveRuntimeManagerFixture::SetUp();
  }
};

size_t waiting(LiveRuntimeManagerWorkerTest& t) {
  return t.held.waiting() + t.gateway.heldCount();
}
void runOldest(LiveRuntimeManagerWorkerTest& t) {
  if (t.held.waiting() > 0) {
    t.held.runOldest();
  } else {
    t.gateway.release();
  }
}

TEST_P(LiveRuntimeManagerStaleStepTest, AStepBackAfterTheRunChangedIsDropped) {
  const auto& [stale, wait] = GetParam();
  if (wait == Wait::snapshot) {
    ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount(), false)));
    gateway.hold = true;
    time.advance(20'000);
    ASSERT_EQ(gateway.heldCount(), 1u);
  } else {
    startWithAStepOut();
  }
  stale.change(*this);
  runOldest(*this);
  EXPECT_EQ(snapshot().status, stale.status);
  const Value allowReverse = Value(stale.stepsAgain);
  if (waiting(*this) == 1 || !stale.stepsAgain) {
    EXPECT_FALSE(applied()) << "the stale step's state is not kept";
    EXPECT_EQ(executionsLogged(), 0);
    EXPECT_TRUE(snapshot().lastTrigger.isEmpty());
    EXPECT_EQ(manager->runtimeState(QStringLiteral("m1")).value(QStringLiteral("risk.allowReverse")), allowReverse)
        << "the kept state has the update's values";
  }
  if (!stale.stepsAgain) {
    EXPECT_EQ(waiting(*this), 0u);
    return;
  }
  // The hot update's own step, on its values (held on the worker, or gone
  // through at once once the snapshots were let go).
  if (waiting(*this) == 1) runOldest(*this);
  EXPECT_TRUE(applied());
  EXPECT_EQ(manager->runtimeState(QStringLiteral("m1")).value(QStringLiteral("risk.allowReverse")), allowReverse);
  EXPECT_EQ(executionsLogged(), 1);
  EXPECT_EQ(executions(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LiveRuntimeManagerStaleStepTest,
    ::testing::Combine(
        ::testing::Values(
            StaleCase{"stop",
                      [](LiveRuntimeManagerWorkerTest& t) { awaitSync(t.manager->stopMount(QStringLiteral("m1"))); },
                      BlueprintTradeMountStatus::stopped, false},
            StaleCase{"restart",
                      [](LiveRuntimeManagerWorkerTest& t) {
                        ASSERT_TRUE(awaitSync(t.manager->startMount(t.document, t.paperMount(), false)));
                      },
                      BlueprintTradeMountStatus::running, false},
            StaleCase{"hotUpdateRaisesTheValuesGeneration",
                      [](LiveRuntimeManagerWorkerTest& t) {
                        BlueprintTradeMount tuned = t.paperMount();
                        tuned.riskConfig.insert(QStringLiteral("allowReverse"), true);
                        ASSERT_TRUE(awaitSync(t.manager->updateRunningMount(t.document, tuned)));
                        EXPECT_EQ(waiting(t), 1u) << "its own step waits for the one out";
                      },
                      BlueprintTradeMountStatus::running, true}),
        ::testing::Values(Wait::worker, Wait::snapshot)),
    [](const ::testing::TestParamInfo<std::tuple<StaleCase, Wait>>& info) {
      return std::string(std::get<StaleCase>(info.param).name) +
             (std::get<Wait>(info.param) == Wait::worker ? "_onTheWorker" : "_atItsSnapshot");
    });

// Both modes: the scene a step published stays as it was while later steps
// draw into the run's own scene.
class LiveRuntimeManagerPublishedSceneTest : public test::LiveRuntimeManagerFixture {};

TEST_F(LiveRuntimeManagerPublishedSceneTest, StaysAsItWasThroughLaterSteps) {
  ASSERT_TRUE(awaitSync(manager->startMount(document, paperMount())));
  const Value published = snapshot().chartVisualScene;
  ASSERT_GT(published.size(), 0);
  const QByteArray before = json::write(published);
  time.advance(60'000);
  time.advance(60'000);
  const Value drawn = manager->runtimeState(QStringLiteral("m1")).value(QStringLiteral("chart.visual.scene"));
  EXPECT_NE(json::write(drawn), before) << "the later steps drew";
  EXPECT_EQ(json::write(published), before);
}

}  // namespace
}  // namespace kw
