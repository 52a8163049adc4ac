#include "foundation/diagnostics.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

TEST(DiagnosticsTest, SplitsTextIntoLinesInOrder) {
  CapturedDiagnostics captured;
  debugPrint(QStringLiteral("Unhandled error: boom\n#0 frame"));
  debugPrint(QStringLiteral("next"));
  EXPECT_EQ(captured.lines(), (QStringList{"Unhandled error: boom", "#0 frame", "next"}));
  EXPECT_EQ(captured.count(QStringLiteral("Unhandled error: ")), 1);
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
