// The replay loop on the test thread: which bars run, when it reports and
// what it keeps.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_worker.h"
#include "blueprint_backtest_replay_test_support.h"

#include <gtest/gtest.h>

namespace kw::test {
namespace {

// Drives the replay worker on the test thread, so the report callback can write to plain vectors
// without locks. One compiled plan serves the whole suite, while candles and collected reports
// belong to a single test. The run helper gathers the reports of an uncancelled replay; tests that
// cancel, install a probe or take the hand-over call the worker directly.
class BacktestReplayWorkerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plan_ = replayTemplatePlan("tpl_demo_grid_trading"); }
  static void TearDownTestSuite() { plan_.reset(); }

  // Appends to reports_ without clearing it, so a test that calls this more than once must clear
  // it in between.
  BlueprintBacktestReplayResponse run(const BlueprintBacktestReplayRequest& r) {
    BlueprintBacktestReplayControl control;
    auto response = BlueprintBacktestReplayWorker::run(r, control, [&](BlueprintBacktestReplayProgress p) {
      reports_.push_back(std::move(p));
    });
    // EXPECT rather than ASSERT, because gtest's fatal assertions return void and this method
    // returns a value. An empty answer is recorded as a failure and the caller gets a default
    // response.
    EXPECT_TRUE(response);
    return response ? *response : BlueprintBacktestReplayResponse{};
  }
  std::vector<qint64> processed() const {
    std::vector<qint64> out;
    for (const auto& p : reports_) out.push_back(p.processedBars);
    return out;
  }

  // replayRequest copies the plan into each request, so a test that edits its request leaves the
  // shared plan as it was.
  static inline runtime::CompiledBlueprintPtr plan_;
  BacktestCandles candles_ = BacktestCandleGenerator::generate(12, 5);
  std::vector<BlueprintBacktestReplayProgress> reports_;
};

TEST_F(BacktestReplayWorkerTest, ReplaysOnlyTheBarsThatExist) {
  struct Case {
    qint64 start, bars;
    std::vector<qint64> processed;
    qint64 total;
  };
  // The 12 candles have indices 0 to 11. Starting at 10 and asking for 5 leaves bars 10 and 11, so
  // the counts are 1 and 2 and the total is 2, not 5. Start 12 is the first index past the end.
  const Case cases[] = {{0, 0, {}, 0}, {10, 5, {1, 2}, 2}, {12, 3, {}, 0}, {20, 3, {}, 0}};
  for (const auto& c : cases) {
    reports_.clear();
    auto r = replayRequest(plan_, candles_);
    r.startIndex = c.start;
    r.replayBars = c.bars;
    r.progressChunkBars = 0;     // counts as 1
    r.progressFrameDelayMs = -5;  // counts as 0
    const auto response = run(r);
    EXPECT_EQ(processed(), c.processed) << c.start << "+" << c.bars;
    // Cases without bars send no report, and back() on an empty vector is undefined.
    if (!reports_.empty()) {
      EXPECT_EQ(reports_.back().totalBars, c.total);
    }
    EXPECT_TRUE(response.finalRuntimeState.contains("stats.equity"));  // a delta, not the whole state
    EXPECT_FALSE(response.finalRuntimeState.contains("backtest.series.BTCUSDT"));
  }
}

TEST_F(BacktestReplayWorkerTest, WithoutProgressKeepsOnlyStepsWithIntentsOrWarningsAndNoState) {
  auto r = replayRequest(plan_, BacktestCandleGenerator::generate(300, 2024));
  r.emitProgress = false;
  const auto response = run(r);
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(response.finalRuntimeState.contains("backtest.series.BTCUSDT"));  // the whole state
  // Without this the loop below would pass on an empty list and check nothing.
  ASSERT_FALSE(response.results.empty());
  for (const auto& result : response.results) {
    bool warned = false;
    // Any level other than INFO counts as a warning here, errors included.
    for (const auto& d : result.diagnostics) warned |= d.level != "INFO";
    EXPECT_TRUE(!result.orderIntents.empty() || warned);
    EXPECT_EQ(result.nextRuntimeState.size(), 0);
    EXPECT_TRUE(result.nodeTraces.empty());
  }
}

TEST_F(BacktestReplayWorkerTest, CancelledBeforeABarAnswersNothing) {
  BlueprintBacktestReplayControl control;
  control.cancel();
  // Called directly because the run helper expects a response, and here there must be none.
  EXPECT_FALSE(BlueprintBacktestReplayWorker::run(replayRequest(plan_, candles_), control,
                                                  [&](BlueprintBacktestReplayProgress p) { reports_.push_back(p); }));
  EXPECT_TRUE(reports_.empty());
}

// The service lets go of the reports read when told one is about to be
// built: the hook runs once before every report, the last one included,
// and never without a report following it (nor while progress is off).
TEST_F(BacktestReplayWorkerTest, TellsOfEveryReportJustBeforeItIsBuilt) {
  for (const bool emitProgress : {true, false}) {
    auto r = replayRequest(plan_, BacktestCandleGenerator::generate(45, 2024));
    r.progressChunkBars = 20;
    r.emitProgress = emitProgress;
    // Hook calls and reports go into one list, so their interleaving is checked as well as their
    // number.
    std::vector<QString> events;
    BlueprintBacktestReplayProbe probe;
    probe.beforeReport = [&] { events.push_back(QStringLiteral("before")); };
    BlueprintBacktestReplayControl control;
    ASSERT_TRUE(BlueprintBacktestReplayWorker::run(
        r, control, [&](BlueprintBacktestReplayProgress p) { events.push_back(QString::number(p.processedBars)); },
        probe));
    // With 45 bars in chunks of 20, reports come at 20 and 40, and the 5 bars left over give the
    // last one at 45.
    const std::vector<QString> expected =
        emitProgress ? std::vector<QString>{"before", "20", "before", "40", "before", "45"} : std::vector<QString>{};
    EXPECT_EQ(events, expected) << emitProgress;
  }
}

// Handing over: the response run answers, handed over once after the last
// report; nothing handed over when cancelled, before the first bar or at a
// report.
TEST_F(BacktestReplayWorkerTest, HandsOverTheResponseRunAnswersOnceAfterTheLastReport) {
  const auto r = replayRequest(plan_, BacktestCandleGenerator::generate(40, 2024));
  const BlueprintBacktestReplayResponse answered = run(r);
  const size_t reported = reports_.size();
  // One case cancels at the second report; with fewer than two it would run to the end.
  ASSERT_GT(reported, 1u);
  struct Case {
    const char* what;
    bool cancelBefore;
    size_t cancelAtReport;  // 0 for none
    bool finished;
  };
  const Case cases[] = {
      {"to the end", false, 0, true},
      {"cancelled before the first bar", true, 0, false},
      {"cancelled at the second report", false, 2, false},
  };
  for (const Case& c : cases) {
    BlueprintBacktestReplayControl control;
    if (c.cancelBefore) control.cancel();
    std::vector<qint64> seen;
    std::vector<BlueprintBacktestReplayResponse> handed;
    size_t reportsWhenHanded = 0;
    const bool finished = BlueprintBacktestReplayWorker::runHandingOver(
        r, control,
        [&](BlueprintBacktestReplayProgress p) {
          seen.push_back(p.processedBars);
          // The report is counted before the comparison, so the size is at least 1 and a
          // cancelAtReport of 0 never matches.
          if (seen.size() == c.cancelAtReport) control.cancel();
        },
        [&](BlueprintBacktestReplayResponse response) {
          // Noted at the moment of hand-over: a report arriving later would leave this count below
          // that of the plain run.
          reportsWhenHanded = seen.size();
          handed.push_back(std::move(response));
        });
    EXPECT_EQ(finished, c.finished) << c.what;
    // Stops the test on a wrong count, which also guards the handed[0] reads below.
    ASSERT_EQ(handed.size(), c.finished ? 1u : 0u) << c.what;
    if (!c.finished) continue;
    EXPECT_EQ(reportsWhenHanded, reported) << c.what;
    EXPECT_EQ(handed[0].finalRuntimeState, answered.finalRuntimeState) << c.what;
    EXPECT_EQ(handed[0].results.size(), answered.results.size()) << c.what;
  }
}

}  // namespace
}  // namespace kw::test
