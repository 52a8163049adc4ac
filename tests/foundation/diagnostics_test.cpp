#include "foundation/diagnostics.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"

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
