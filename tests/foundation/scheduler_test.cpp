#include "foundation/scheduler.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(ManualSchedulerTest, RunsDueCallbacksInTimeThenSchedulingOrder) {
  ManualScheduler s(0);
  QStringList log;
  s.singleShot(120, [&] { log << QStringLiteral("b@%1").arg(s.nowMs()); });
  s.singleShot(80, [&] { log << QStringLiteral("a@%1").arg(s.nowMs()); });
  s.singleShot(120, [&] { log << QStringLiteral("c@%1").arg(s.nowMs()); });
  s.advance(100);
  EXPECT_EQ(log, QStringList{"a@80"});
  EXPECT_EQ(s.nowMs(), 100);
  s.advance(20);
  EXPECT_EQ(log, (QStringList{"a@80", "b@120", "c@120"}));
}

TEST(ManualSchedulerTest, CallbacksScheduledWhileAdvancingRunWhenDue) {
  ManualScheduler s(0);
  QStringList log;
  s.singleShot(10, [&] {
    log << "first";
    s.singleShot(5, [&] { log << QStringLiteral("nested@%1").arg(s.nowMs()); });
    s.post([&] { log << "posted"; });
  });
  s.advance(100);
  EXPECT_EQ(log, (QStringList{"first", "posted", "nested@15"}));
}

TEST(ManualSchedulerTest, PeriodicAndCancel) {
  ManualScheduler s(0);
  int ticks = 0;
  TimerHandle h = s.periodic(3000, [&] { ++ticks; });
  s.advance(9000);
  EXPECT_EQ(ticks, 3);
  h.cancel();
  s.advance(9000);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(h.isActive());
  TimerHandle once = s.singleShot(1, [] {});
  EXPECT_TRUE(once.isActive());
  s.advance(1);
  EXPECT_FALSE(once.isActive());
}

QCoro::Task<void> waitTwice(Scheduler& s, QStringList& log) {
  co_await s.delay(240);
  log << "after 240";
  co_await s.delay(0);
  log << "after 0";
}

TEST(ManualSchedulerTest, CoroutineDelaysFollowManualTime) {
  ManualScheduler s(0);
  QStringList log;
  auto task = waitTwice(s, log);
  s.advance(239);
  EXPECT_TRUE(log.isEmpty());
  s.advance(1);
  EXPECT_EQ(log, (QStringList{"after 240", "after 0"}));
  EXPECT_TRUE(task.isReady());
}

// A cancel must not leave its Qt timer registered until it would have
// fired: each request cancels a 15 s connect timer, and Qt walks all of a
// thread's timers for every request.
TEST(QtSchedulerTest, CancelledTimersLeaveTheEventLoop) {
  QtScheduler s;
  const auto timers = [] {
    return QCoreApplication::instance()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size();
  };
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const qsizetype before = timers();
  TimerHandle kept = s.singleShot(60'000, [] {});
  for (int i = 0; i < 1000; ++i) s.singleShot(60'000, [] {}).cancel();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_LT(timers() - before, 200);
  EXPECT_TRUE(kept.isActive());
  kept.cancel();
}

TEST(ScopedManualTimeTest, InstallsAndRestoresTheGlobalTime) {
  {
    ScopedManualTime time(5000);
    EXPECT_EQ(kw::clock().nowMs(), 5000);
    time->advance(10);
    EXPECT_EQ(kw::clock().nowMs(), 5010);
  }
  EXPECT_GT(kw::clock().nowMs(), 1'600'000'000'000);
}

}  // namespace
}  // namespace kw
