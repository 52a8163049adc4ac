#include "blueprint_app/services/mounts/blueprint_work_offload.h"

#include "foundation/async.h"
#include "foundation/errors.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <optional>

namespace kw {
namespace {

// How one wait on the pool ended, seen from the waiter.
struct Outcome {
  bool ended = false;
  std::optional<QString> error;
};

QCoro::Task<void> waitOnPool(QThreadPool& pool, std::function<void()> work, Outcome& outcome) {
  try {
    co_await runWorkOnPool(pool, std::move(work));
  } catch (const Error& e) {
    outcome.error = e.text();
  }
  outcome.ended = true;
}

// The waiter is told on the application's thread, with the work's own
// error when it threw one.
TEST(WorkOffloadTest, TheWaiterResumesOnItsThreadWithTheWorksOutcome) {
  QThreadPool pool;
  Outcome fine;
  Outcome failed;
  bool ranElsewhere = false;
  const QThread* waiterThread = QThread::currentThread();
  spawn(waitOnPool(pool, [&] { ranElsewhere = QThread::currentThread() != waiterThread; }, fine));
  spawn(waitOnPool(pool, [] { throw Error(QStringLiteral("disk full")); }, failed));
  pool.waitForDone();
  EXPECT_FALSE(fine.ended);  // told through the loop, not on the pool
  QCoreApplication::processEvents();
  EXPECT_TRUE(ranElsewhere);
  EXPECT_TRUE(fine.ended);
  EXPECT_FALSE(fine.error.has_value());
  ASSERT_TRUE(failed.ended);
  EXPECT_EQ(failed.error, QStringLiteral("disk full"));
  EXPECT_EQ(workOnPoolsInFlight(), 0);
}

// The terminal empties its event queue as it closes: an answer dropped
// there unrun still ends its waiter, as abandoned, instead of leaving it
// suspended for ever.
TEST(WorkOffloadTest, AnAnswerDroppedFromTheQueueEndsTheWaiterAsAbandoned) {
  QThreadPool pool;
  Outcome outcome;
  spawn(waitOnPool(pool, [] {}, outcome));
  pool.waitForDone();
  QCoreApplication::removePostedEvents(nullptr);
  ASSERT_TRUE(outcome.ended);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_TRUE(outcome.error->contains(QStringLiteral("abandoned")));
  EXPECT_EQ(workOnPoolsInFlight(), 0);
}

}  // namespace
}  // namespace kw
