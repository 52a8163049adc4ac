#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"

#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_logs.h"
#include "blueprint_app/services/live_manager/live_runtime_manager_fixture.h"
#include "foundation/completion.h"
#include "foundation/json_writer.h"

#include <gtest/gtest.h>

#include <deque>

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

struct StaleCase {
  const char* name;
  std::function<void(LiveRuntimeManagerWorkerTest&)> change;
  BlueprintTradeMountStatus status;
  size_t stepsOutAfter;  // a hot update steps again at once with its values
};

class LiveRuntimeManagerWorkerStaleTest : public LiveRuntimeManagerWorkerTest,
                                          public ::testing::WithParamInterface<StaleCase> {};

TEST_P(LiveRuntimeManagerWorkerStaleTest, AStepBackAfterTheRunChangedIsDropped) {
  startWithAStepOut();
  GetParam().change(*this);
  held.runOldest();

  EXPECT_FALSE(applied()) << "the stale step's state is not kept";
  EXPECT_EQ(executionsLogged(), 0);
  EXPECT_TRUE(snapshot().lastTrigger.isEmpty());
  EXPECT_EQ(snapshot().status, GetParam().status);
  EXPECT_EQ(held.waiting(), GetParam().stepsOutAfter);
  if (held.waiting() == 0) return;

  EXPECT_EQ(manager->runtimeState(QStringLiteral("m1")).value(QStringLiteral("risk.allowReverse")), Value(true))
      << "the kept state has the update's values";
  held.runOldest();
  EXPECT_TRUE(applied());
  EXPECT_EQ(manager->runtimeState(QStringLiteral("m1")).value(QStringLiteral("risk.allowReverse")), Value(true));
  EXPECT_EQ(executionsLogged(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LiveRuntimeManagerWorkerStaleTest,
    ::testing::Values(
        StaleCase{"stop",
                  [](LiveRuntimeManagerWorkerTest& t) { awaitSync(t.manager->stopMount(QStringLiteral("m1"))); },
                  BlueprintTradeMountStatus::stopped, 0},
        StaleCase{"restart",
                  [](LiveRuntimeManagerWorkerTest& t) {
                    ASSERT_TRUE(awaitSync(t.manager->startMount(t.document, t.paperMount(), false)));
                  },
                  BlueprintTradeMountStatus::running, 0},
        StaleCase{"hotUpdateRaisesTheValuesGeneration",
                  [](LiveRuntimeManagerWorkerTest& t) {
                    BlueprintTradeMount tuned = t.paperMount();
                    tuned.riskConfig.insert(QStringLiteral("allowReverse"), true);
                    ASSERT_TRUE(awaitSync(t.manager->updateRunningMount(t.document, tuned)));
                    EXPECT_EQ(t.held.waiting(), 1u) << "its own step waits for the one out";
                  },
                  BlueprintTradeMountStatus::running, 1}),
    [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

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
