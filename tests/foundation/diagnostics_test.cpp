#include "foundation/diagnostics.h"

#include "foundation/async.h"
#include "foundation/scheduler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kw {
namespace {

TEST(DiagnosticsTest, SplitsTextIntoLinesInOrder) {
  CapturedDiagnostics captured;
  debugPrint(QStringLiteral("Unhandled error: boom\n#0 frame"));
  debugPrint(QStringLiteral("next"));
  EXPECT_EQ(captured.lines(), (QStringList{"Unhandled error: boom", "#0 frame", "next"}));
  EXPECT_EQ(captured.count(QStringLiteral("Unhandled error: ")), 1);
}

// Strategy steps print from a pool's threads while the UI thread prints too.
TEST(DiagnosticsTest, LinesFromManyThreadsArriveWholeAndInEachThreadsOrder) {
  CapturedDiagnostics captured;
  constexpr int kThreads = 4;
  constexpr int kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) debugPrint(QStringLiteral("t%1 line %2\nt%1 more %2").arg(t).arg(i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(captured.lines().size(), kThreads * kLines * 2);
  std::vector<int> next(kThreads, 0);
  for (const QString& line : captured.lines()) {
    const int t = line.mid(1, 1).toInt();
    const int i = next[t] / 2;
    EXPECT_EQ(line, (next[t] % 2 == 0 ? QStringLiteral("t%1 line %2") : QStringLiteral("t%1 more %2")).arg(t).arg(i));
    ++next[t];
  }
}

// A failing load retried offline prints the same text many times a second;
// the console keeps one line per minute with how many times it came.
TEST(DiagnosticsTest, ATextRepeatedWithinAMinuteIsSaidOnceWithItsCount) {
  ScopedManualTime time;
  CapturedDiagnostics captured(DiagnosticFolding::Folded);
  const QString failed = QStringLiteral("K线加载失败: timeout");
  for (int i = 0; i < 50; ++i) {
    debugPrint(failed);
    debugPrint(QStringLiteral("tick %1").arg(i));
    time->advance(400);
  }
  EXPECT_EQ(captured.count(failed), 1) << "only the first comes out within the minute";
  EXPECT_EQ(captured.count(QStringLiteral("tick ")), 50) << "distinct texts are not held back";
  time->advance(60'000 - 50 * 400 - 1);
  EXPECT_EQ(captured.count(failed), 1);
  time->advance(1);
  EXPECT_EQ(captured.lines().last(), failed + QStringLiteral(" (\u00d750 in the last minute)"));

  // Still coming every ten seconds: one line a minute, counting that minute.
  for (int i = 0; i < 6; ++i) {
    debugPrint(failed);
    time->advance(10'000);
  }
  EXPECT_EQ(captured.count(failed), 3);
  EXPECT_EQ(captured.lines().last(), failed + QStringLiteral(" (\u00d76 in the last minute)"));

  // Once it stops, its last minute passes silently and it is new again after.
  time->advance(60'000);
  EXPECT_EQ(captured.count(failed), 3);
  debugPrint(failed);
  EXPECT_EQ(captured.lines().last(), failed);
  time->advance(60'000);
  EXPECT_EQ(captured.count(failed), 4) << "said once, nothing to fold";
}

TEST(DiagnosticsTest, RepeatsFromManyThreadsAreCountedOnce) {
  ScopedManualTime time;
  CapturedDiagnostics captured(DiagnosticFolding::Folded);
  constexpr int kThreads = 4;
  constexpr int kLines = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kLines; ++i) debugPrint(QStringLiteral("same line"));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(captured.lines(), QStringList{"same line"});
  QCoreApplication::processEvents();  // the summary's timer is set on the scheduler's thread
  time->advance(60'000);
  EXPECT_EQ(captured.lines(), (QStringList{"same line", "same line (\u00d71000 in the last minute)"}));
}

TEST(DiagnosticsTest, ARawCaptureSeesEveryRepeat) {
  ScopedManualTime time;
  CapturedDiagnostics captured;
  for (int i = 0; i < 3; ++i) debugPrint(QStringLiteral("again"));
  EXPECT_EQ(captured.count(QStringLiteral("again")), 3);
  EXPECT_EQ(time->pendingCount(), 0u);
}

// The throttle's count belongs to one output: once the output is set again
// (as every test's start does), a burst printed before holds nothing back
// and leaves no timer on the next clock.
TEST(DiagnosticsTest, ANewOutputStartsANewBurst) {
  debugPrint(QStringLiteral("[diagnostics-test] a whole burst ") + QString(12 * 1024, u'.'));
  setDiagnosticSink({});
  ScopedManualTime time;
  debugPrint(QStringLiteral("[diagnostics-test] printed at once"));
  EXPECT_EQ(time->pendingCount(), 0u);
}

QCoro::Task<void> failsAfterADelay() {
  co_await kw::scheduler().delay(10);
  throw Error(QStringLiteral("late failure"));
}

TEST(SpawnTest, ErrorsOfDetachedCoroutinesReachTheZoneHandler) {
  ScopedManualTime time;
  QStringList seen;
  setZoneErrorHandler([&](std::exception_ptr e, const QString&) { seen << describeException(e); });
  spawn(failsAfterADelay());
  EXPECT_TRUE(seen.isEmpty());
  time->advance(10);
  EXPECT_EQ(seen, QStringList{"late failure"});
  setZoneErrorHandler({});
}

}  // namespace
}  // namespace kw
