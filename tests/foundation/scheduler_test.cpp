#include "foundation/scheduler.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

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

// Runs the event loop until the posted timers stop firing.
void runQtTimers(const QStringList& log) {
  qsizetype seen = -1;
  for (int quiet = 0, round = 0; quiet < 5 && round < 1000; ++round) {
    QCoreApplication::processEvents();
    quiet = log.size() == seen ? quiet + 1 : 0;
    seen = log.size();
  }
}

// Zero-delay timers armed, cancelled and re-armed in every order, with the
// manual scheduler's order as the reference: what runs and in which order
// must not depend on which scheduler runs it.
TEST(QtSchedulerTest, FiresCancelsAndReArmsLikeTheManualScheduler) {
  using Script = std::function<void(Scheduler&, QStringList&)>;
  const auto step = [](Scheduler& s, QStringList& log, QString name) { return s.post([&log, name] { log << name; }); };
  const std::vector<std::pair<const char*, Script>> cases = {
      {"armed in order",
       [&](Scheduler& s, QStringList& log) {
         for (const char* name : {"a", "b", "c"}) step(s, log, name);
       }},
      {"cancelled before firing",
       [&](Scheduler& s, QStringList& log) {
         step(s, log, "a");
         step(s, log, "b").cancel();
         step(s, log, "c");
       }},
      {"cancelled from inside an earlier callback",
       [&](Scheduler& s, QStringList& log) {
         auto later = std::make_shared<TimerHandle>();
         s.post([&log, later] {
           log << "a";
           later->cancel();
         });
         *later = step(s, log, "b");
         step(s, log, "c");
       }},
      {"a callback cancels an already fired one and itself",
       [&](Scheduler& s, QStringList& log) {
         auto first = std::make_shared<TimerHandle>(step(s, log, "a"));
         auto self = std::make_shared<TimerHandle>();
         *self = s.post([&log, first, self] {
           first->cancel();
           self->cancel();
           log << QStringLiteral("b active %1").arg(self->isActive());
         });
         step(s, log, "c");
       }},
      {"re-armed from its own callback",
       [&](Scheduler& s, QStringList& log) {
         // Each callback arms the next with a copy of itself: a function
         // holding its own shared copy would never be freed.
         struct Rearm {
           Scheduler& s;
           QStringList& log;
           void operator()(int n) const {
             s.post([again = *this, n] {
               again.log << QStringLiteral("again %1").arg(n);
               if (n < 3) again(n + 1);
             });
           }
         };
         Rearm{s, log}(1);
         step(s, log, "other");
       }},
      {"handles report a one-shot's run",
       [&](Scheduler& s, QStringList& log) {
         auto handle = std::make_shared<TimerHandle>();
         *handle = s.post([&log, handle] { log << QStringLiteral("running active %1").arg(handle->isActive()); });
         s.post([&log, handle] { log << QStringLiteral("after active %1").arg(handle->isActive()); });
       }},
      // Enough cancelled timers that a start sweeps them, once from the
      // script and once from inside a callback, with live ones around.
      {"cancelled ones swept while others are pending",
       [&](Scheduler& s, QStringList& log) {
         step(s, log, "kept before");
         for (int i = 0; i < 300; ++i) step(s, log, "cancelled").cancel();
         s.post([&s, &log, step] {
           log << "sweeper";
           for (int i = 0; i < 300; ++i) step(s, log, "cancelled inside").cancel();
           step(s, log, "armed inside");
         });
         step(s, log, "kept after");
       }},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    ManualScheduler manual(0);
    QStringList expected;
    script(manual, expected);
    manual.runPending();
    ASSERT_FALSE(expected.isEmpty());

    QtScheduler qt;
    QStringList log;
    script(qt, log);
    runQtTimers(log);
    EXPECT_EQ(log.join(u',').toStdString(), expected.join(u',').toStdString());
  }
}

// A repeating timer that cancels itself, arms enough timers for a sweep and
// runs a nested event loop: the sweep drops it, being the only cancelled
// one, and Qt hands its id to the next timer, which must run its own
// callback once while the cancelled one stays stopped.
TEST(QtSchedulerTest, PeriodicTimerCancelledInsideItsOwnTick) {
  QtScheduler s;
  QStringList log;
  std::vector<TimerHandle> pending;
  auto self = std::make_shared<TimerHandle>();
  int ticks = 0;
  *self = s.periodic(0, [&, self] {
    log << QStringLiteral("tick %1").arg(++ticks);
    if (ticks < 3) return;
    self->cancel();
    for (int i = 0; i < 300; ++i) pending.push_back(s.singleShot(60'000, [] {}));
    QCoreApplication::sendPostedEvents();
    s.post([&log] { log << "after"; });
  });
  runQtTimers(log);
  EXPECT_EQ(log.join(u',').toStdString(), "tick 1,tick 2,tick 3,after");
  EXPECT_FALSE(self->isActive());
  for (TimerHandle& handle : pending) handle.cancel();
}

// A cancel must not leave its Qt timer registered until it would have
// fired: each request cancels a 15 s connect timer, and Qt walks all of a
// thread's timers for every request. Counted where Qt keeps them: the
// timers the application's objects have registered with the event loop.
TEST(QtSchedulerTest, CancelledTimersAreUnregistered) {
  QtScheduler s;
  const auto registered = [] {
    qsizetype n = 0;
    for (QObject* child : QCoreApplication::instance()->children())
      n += QAbstractEventDispatcher::instance()->registeredTimers(child).size();
    return n;
  };
  TimerHandle kept = s.singleShot(60'000, [] {});
  const qsizetype before = registered();
  for (int i = 0; i < 1000; ++i) s.singleShot(60'000, [] {}).cancel();
  QCoreApplication::sendPostedEvents();
  EXPECT_LT(registered() - before, 200);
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
