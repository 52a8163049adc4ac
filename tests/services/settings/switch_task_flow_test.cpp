/*
 * Checks the progress figure, the short error text and the time limit of the task switch flow.
 * Progress and error text are plain functions checked by tables; the time limit runs coroutines on
 * a manual clock, so its edges are hit to the millisecond without waiting.
 */
#include "services/settings/switch_task_flow.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"
#include "services/transport/http_test_support.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

using S = SwitchTaskStatus;

TEST(SwitchTaskFlowTest, ProgressWeighsFinishedRunningAndPendingSteps) {
  struct Case {
    std::vector<S> statuses;
    double progress;
    int shown;
  };
  // A finished step counts 1 whether it succeeded or failed, a running one 0.45, a pending one 0.
  // One success and one running step of six give 1.45 / 6 = 24.1667 percent, shown as 24; one
  // failed step of six gives 16.6667, shown as 17. An empty list gives 0, not a division by zero.
  const Case cases[] = {
      {{}, 0, 0},
      {{S::success, S::running, S::pending, S::pending, S::pending, S::pending}, 24.1667, 24},
      {{S::failed, S::pending, S::pending, S::pending, S::pending, S::pending}, 16.6667, 17},
      {{S::success, S::failed, S::success, S::failed, S::success, S::success}, 100, 100},
      {{S::running, S::running}, 45, 45},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(switchTaskProgress(c.statuses), c.progress, 1e-3);
    EXPECT_EQ(switchProgressPercent(switchTaskProgress(c.statuses)), c.shown);
  }
  // The shown percentage is held within 0 to 100 even if the input is not.
  EXPECT_EQ(switchProgressPercent(130), 100);
  EXPECT_EQ(switchProgressPercent(-4), 0);
}

TEST(SwitchTaskFlowTest, ShortErrorFlattensTrimsAndCuts) {
  // The fallback text is translated, so the shared translations are set to English first and reset
  // at the end for the tests that follow.
  Translations::instance().reset();
  Translation::ensureRegistered();
  Translations::instance().setLocale(kLocaleEnUs);
  // The limit is 120 characters before the dots: 120 stay whole, 200 become 120 plus three dots.
  const QString long200 = QString(200, u'e');
  const QString exactly120 = QString(120, u'x');
  struct Case {
    QString in;
    QString out;
  };
  const Case cases[] = {
      {QString(), QStringLiteral("Unknown error")},
      {QStringLiteral(" \n \r\n "), QStringLiteral("Unknown error")},
      {QStringLiteral("  disk\nfull\r\nnow "), QStringLiteral("disk full now")},
      {exactly120, exactly120},
      {long200, QString(120, u'e') + QStringLiteral("...")},
  };
  for (const Case& c : cases) EXPECT_EQ(shortSwitchError(c.in), c.out) << c.in.toStdString();
  Translations::instance().reset();
}

// Counts its end through the pointer before it may throw, so a test can see that the task finished
// even when its result is dropped. The counter must outlive the coroutine.
QCoro::Task<void> finishAfter(qint64 ms, bool fail, int* ended) {
  co_await scheduler().delay(ms);
  ++*ended;
  if (fail) throw Error(QStringLiteral("boom"));
}

TEST(SwitchTaskFlowTest, TimeLimitPassesResultsAndDropsLateOnes) {
  ScopedManualTime time;
  int ended = 0;

  // Ends one millisecond before the limit, so the result still gets through.
  auto quick = test::launch(runWithTimeLimit(finishAfter(19'999, false, &ended), 20'000));
  time->advance(19'999);
  ASSERT_TRUE(quick->done);
  EXPECT_NO_THROW(test::resultOf(quick));
  EXPECT_EQ(time->pendingCount(), 0u) << "the limit timer is cancelled";

  auto failing = test::launch(runWithTimeLimit(finishAfter(10, true, &ended), 20'000));
  time->advance(10);
  ASSERT_TRUE(failing->done);
  EXPECT_THROW(test::resultOf(failing), Error);

  // The clock reaches 19'999, then 20'000, where the limit ends the wait, then 25'000, where the
  // task itself ends and raises the count to 3.
  auto slow = test::launch(runWithTimeLimit(finishAfter(25'000, true, &ended), 20'000));
  time->advance(19'999);
  EXPECT_FALSE(slow->done);
  time->advance(1);
  ASSERT_TRUE(slow->done);
  EXPECT_THROW(test::resultOf(slow), SwitchTaskTimeout);
  // The task was not stopped: it ends later, and its error goes nowhere.
  time->advance(5'000);
  EXPECT_EQ(ended, 3);
}

}  // namespace
}  // namespace kw
