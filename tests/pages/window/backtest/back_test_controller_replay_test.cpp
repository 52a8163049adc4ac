// A backtest window over the real editor: a built-in template replayed in
// the worker on candles from the loopback Binance, recorded as playback
// frames and played back to its end; a stop and a restart run again.
#include "pages/window/backtest/back_test_replay_fixture.h"

namespace kw {
namespace {

class BackTestControllerReplayTest : public test::BackTestReplayFixture {};

TEST_F(BackTestControllerReplayTest, RecordsTheReplayAndPlaysItBackToTheEnd) {
  const BlueprintDocumentPtr document = openGrid();
  BackTestController& w = openWindow(document, 60);
  test::awaitSync(w.startBacktest());

  EXPECT_TRUE(w.hasCompletedRun().current());
  EXPECT_FALSE(w.isLaunchPending().current());
  const auto& frames = w.playbackFrames();
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end(), [](const auto& a, const auto& b) {
    return a.sourceIndex <= b.sourceIndex;
  })) << "ascending, one frame per step";
  ASSERT_NE(frames.back().orderRecords, nullptr) << "the end of the run froze the lists";
  EXPECT_EQ(*frames.back().orderRecords, controller->backtestOrderRecords().items());
  EXPECT_EQ(frames.back().summary, controller->backtestSummary().current());

  playToTheEnd();
  EXPECT_EQ(w.playbackCursor().current(), static_cast<qsizetype>(frames.size()) - 1);
  EXPECT_TRUE(w.isPlaybackPaused().current()) << "paused at the end of the frames";
  EXPECT_DOUBLE_EQ(w.playbackProgress(), 1.0);
  EXPECT_TRUE(w.hasChartData().current());
  EXPECT_EQ(w.currentPrice(), w.chartData().back().close);

  // Half way back: the candles end at the shown step.
  w.seekPlaybackProgress(0.5);
  EXPECT_NEAR(w.playbackProgress(), 0.5, 0.1);
  EXPECT_EQ(static_cast<qint64>(w.chartCandles().size()),
            w.currentPlaybackSourceIndex() - w.chart().candleStartIndex() + 1);
}

TEST_F(BackTestControllerReplayTest, AStopLeavesTheFirstFrameAndARestartRunsAgain) {
  const BlueprintDocumentPtr document = openGrid();
  BackTestController& w = openWindow(document, 60);
  test::awaitSync(w.startBacktest());
  const size_t recorded = w.playbackFrames().size();
  ASSERT_GT(recorded, 10u);

  // Stopped after the run: paused on the first frame, the frames kept.
  test::awaitSync(w.stopBacktest());
  EXPECT_TRUE(w.isPlaybackPaused().current());
  EXPECT_EQ(w.playbackCursor().current(), 0);
  EXPECT_EQ(w.playbackFrames().size(), recorded);

  // Started again: a new run records its frames anew and completes.
  test::awaitSync(w.startBacktest());
  EXPECT_TRUE(w.hasCompletedRun().current());
  EXPECT_EQ(w.playbackFrames().size(), recorded);
  playToTheEnd();
  EXPECT_TRUE(w.isPlaybackPaused().current());
  EXPECT_DOUBLE_EQ(w.playbackProgress(), 1.0);
}

}  // namespace
}  // namespace kw
