#include "foundation/shared_run.h"

#include "foundation/completion.h"
#include "foundation/errors.h"
#include "support/destroyed_frame.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace kw {
namespace {

// How one waiter ended: not yet, or resumed with the error's text ("" for none).
struct Ending {
  std::optional<QString> error;
};

QCoro::Task<void> waitOn(Completion done, Ending* ending) {
  try {
    co_await done.wait();
    ending->error = QString();
  } catch (...) {
    ending->error = describeException(std::current_exception());
  }
}

QCoro::Task<void> parkUntil(Completion gate, int* starts, bool fails) {
  ++*starts;
  co_await gate.wait();
  if (fails) throw Error(QStringLiteral("no answer"));
}

TEST(CompletionTest, AWaiterDestroyedWhileWaitingIsNeverResumed) {
  Completion done;
  Ending gone;
  Ending kept;
  auto destroyed = waitOn(done, &gone);
  auto waiting = waitOn(done, &kept);
  test::destroySuspendedFrame(destroyed);
  done.complete();
  EXPECT_FALSE(gone.error);
  EXPECT_EQ(kept.error, QString());
}

TEST(CompletionTest, AWaiterDestroyedByAnEarlierOneIsNeverResumed) {
  Completion done;
  QCoro::Task<void> victim;
  Ending victimEnding;
  auto first = [](Completion done, QCoro::Task<void>* victim) -> QCoro::Task<void> {
    co_await done.wait();
    test::destroySuspendedFrame(*victim);
  }(done, &victim);
  victim = waitOn(done, &victimEnding);
  done.complete();
  EXPECT_TRUE(first.isReady());
  EXPECT_FALSE(victimEnding.error);
}

TEST(CompletionSettlerTest, AFrameDestroyedBeforeItFinishesSettlesWithItsError) {
  for (const bool destroyed : {true, false}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "finished");
    Completion done;
    Completion gate;
    auto owner = [](Completion done, Completion gate) -> QCoro::Task<void> {
      CompletionSettler settle(done, std::make_exception_ptr(Error(QStringLiteral("gone"))));
      co_await gate.wait();
      settle.complete();
    }(done, gate);
    Ending ending;
    auto waiting = waitOn(done, &ending);
    if (destroyed) {
      test::destroySuspendedFrame(owner);
    } else {
      gate.complete();
    }
    EXPECT_EQ(ending.error, destroyed ? QStringLiteral("gone") : QString());
  }
}

TEST(SharedRunTest, CallersJoinOneRunAndOneDestroyedWhileWaitingLeavesTheOthersTheirEnd) {
  SharedRun shared;
  Completion gate;
  int starts = 0;
  const auto work = [&] { return parkUntil(gate, &starts, false); };
  Ending first;
  Ending second;
  Ending third;
  auto destroyed = waitOn(shared.join(work), &first);
  auto waiting = waitOn(shared.join(work), &second);
  auto late = waitOn(shared.join(work), &third);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(shared.isRunning());
  test::destroySuspendedFrame(destroyed);
  gate.complete();
  EXPECT_FALSE(first.error);
  EXPECT_EQ(second.error, QString());
  EXPECT_EQ(third.error, QString());
  EXPECT_FALSE(shared.isRunning());

  // The next caller starts a fresh run.
  Completion again;
  Ending fourth;
  auto next = waitOn(shared.join([&] { return parkUntil(again, &starts, true); }), &fourth);
  EXPECT_EQ(starts, 2);
  again.complete();
  EXPECT_EQ(fourth.error, QStringLiteral("no answer"));
}

}  // namespace
}  // namespace kw
