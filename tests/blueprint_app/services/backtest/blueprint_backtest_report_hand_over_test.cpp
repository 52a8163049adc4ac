// The worker's hand-over of progress reports: held within the interval,
// handed over in order once it has passed, whether a report or only a bar
// comes next, and everything at a flush.
#include "blueprint_app/services/backtest/blueprint_backtest_report_hand_over.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw::test {
namespace {

using namespace std::chrono_literals;

std::chrono::steady_clock::time_point fakeNow;
std::chrono::steady_clock::time_point fakeClock() { return fakeNow; }

BlueprintBacktestReplayProgress report(qint64 bars) {
  BlueprintBacktestReplayProgress out;
  out.processedBars = bars;
  return out;
}

// Each hand-over as the processed bars of its reports, e.g. "1,2".
struct HandedOver {
  std::vector<std::string> batches;
  BlueprintBacktestReportHandOver::Post post() {
    return [this](std::vector<BlueprintBacktestReplayProgress> batch) {
      std::string text;
      for (const auto& r : batch) text += (text.empty() ? "" : ",") + std::to_string(r.processedBars);
      batches.push_back(text);
    };
  }
};

TEST(BacktestReportHandOverTest, HoldsWithinTheIntervalAndHandsOverOnceItPassed) {
  fakeNow = {};
  HandedOver seen;
  BlueprintBacktestReportHandOver reports(8ms, seen.post(), &fakeClock);
  reports.add(report(1));  // the first goes at once
  fakeNow += 3ms;
  reports.add(report(2));
  reports.barBegins();
  fakeNow += 4ms;
  reports.add(report(3));
  reports.barBegins();
  EXPECT_EQ(seen.batches, (std::vector<std::string>{"1"}));
  // No report follows, a bar does: the held ones go without waiting for one.
  fakeNow += 1ms;
  reports.barBegins();
  EXPECT_EQ(seen.batches, (std::vector<std::string>{"1", "2,3"}));
  // The interval counts from that hand-over.
  fakeNow += 7ms;
  reports.add(report(4));
  fakeNow += 1ms;
  reports.add(report(5));
  fakeNow += 2ms;
  reports.add(report(6));
  reports.flush();
  reports.flush();  // nothing held: nothing handed over
  reports.barBegins();
  EXPECT_EQ(seen.batches, (std::vector<std::string>{"1", "2,3", "4,5", "6"}));
}

TEST(BacktestReportHandOverTest, NoIntervalHandsOverEveryReportAlone) {
  fakeNow = {};
  HandedOver seen;
  BlueprintBacktestReportHandOver reports(0ms, seen.post(), &fakeClock);
  for (qint64 bars = 1; bars <= 3; ++bars) reports.add(report(bars));
  EXPECT_EQ(seen.batches, (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
}  // namespace kw::test
