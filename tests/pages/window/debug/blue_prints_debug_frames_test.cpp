// The debug window's copy of the editor's frames, its bar timeline and the
// playback cursor, over a stand-in editor on manual time.
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "pages/window/debug/controller/blue_prints_debug_controller.h"
#include "pages/window/debug/debug_frames_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace kw {
namespace {

using test::debugFrame;
using test::debugFramesAt;
using test::debugSeriesState;
using test::kDebugBarMs;
using test::kDebugSymbol;
using test::kDebugT0;
using Frame = BlueprintBacktestDebugFrame;

const QString kBlueprint = QStringLiteral("bp");

std::vector<qint64> barRange(qint64 from, qint64 to) {
  std::vector<qint64> bars(size_t(to - from + 1));
  std::iota(bars.begin(), bars.end(), from);
  return bars;
}

class BluePrintsDebugFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = std::make_unique<BluePrintsDebugController>(
        BluePrintsDebugControllerArgs{
            .blueprintId = kBlueprint, .symbol = kDebugSymbol, .interval = QStringLiteral("1m")},
        host);
  }
  void TearDown() override {
    controller->onClose();
    time->advance(1000);
    controller.reset();
  }

  BluePrintsDebugController& c() { return *controller; }
  BlueprintBacktestDebugFrames& source() { return host.frames[kBlueprint]; }
  void setState(Value state) { host.states[kBlueprint] = std::move(state); }
  bool sync(bool force = false) { return controller->syncDebugFramesForTest(force); }
  std::vector<qint64> localBars() const {
    std::vector<qint64> out;
    for (const Frame& frame : controller->debugFrames()) out.push_back(frame.barIndex);
    return out;
  }
  qint64 shownBar() const {
    const Frame* frame = controller->currentPlaybackFrame();
    return frame != nullptr ? frame->barIndex : -1;
  }

  ScopedManualTime time;
  test::FakeStrategyRunHost host;
  std::unique_ptr<BluePrintsDebugController> controller;
};

// ---- Timeline and bounds ------------------------------------------------------------------

TEST_F(BluePrintsDebugFramesTest, WithoutStateOrFramesEverythingRestsAtZero) {
  EXPECT_FALSE(sync());  // the signature of an empty list is the initial one
  EXPECT_TRUE(sync(true));
  EXPECT_TRUE(c().playbackTimeline().empty());
  EXPECT_EQ(c().playbackDisplayBounds(), (std::pair<qint64, qint64>(0, 0)));
  EXPECT_EQ(c().currentPlaybackOffset(), 0);
  EXPECT_EQ(c().playbackProgressRatio(), 0.0);
  EXPECT_EQ(c().playbackCursorBarIndex(), 0);
  EXPECT_EQ(c().currentPlaybackDisplayTimeMs(), 0);
  EXPECT_EQ(c().currentPlaybackFrame(), nullptr);
  EXPECT_EQ(c().selectedFrameIndex().current(), -1);
}

TEST_F(BluePrintsDebugFramesTest, TimelineComesFromTheSeriesOrTheFrameTimes) {
  Value shortTimes = debugSeriesState(10, 2);
  shortTimes.insert(QStringLiteral("backtest.time.") + kDebugSymbol,
                    Value(ValueList{Value(kDebugT0), Value(kDebugT0 + kDebugBarMs), Value(kDebugT0 + 2 * kDebugBarMs),
                                    Value(kDebugT0 + 3 * kDebugBarMs)}));
  Value unreadable = debugSeriesState(6);
  unreadable.insert(QStringLiteral("backtest.time.") + kDebugSymbol,
                    Value(ValueList{Value(kDebugT0), Value(QStringLiteral("x")), Value(kDebugT0 + 2 * kDebugBarMs),
                                    Value(QStringLiteral(" 1700000180000 "))}));
  Value noSymbol = debugSeriesState(10);
  noSymbol.insert(QStringLiteral("backtest.primarySymbol"), Value(QString()));
  const struct {
    const char* name;
    Value state;
    std::vector<qint64> frameBars;
    qsizetype length;
    std::pair<qint64, qint64> bounds;
    qint64 firstTimeMs;
  } cases[] = {
      {"series from the start index", debugSeriesState(10, 2), {3, 5}, 8, {2, 9}, kDebugT0 + 2 * kDebugBarMs},
      {"start index beyond the end", debugSeriesState(10, 50), {}, 1, {9, 9}, kDebugT0 + 9 * kDebugBarMs},
      {"a shorter time list limits the bars", shortTimes, {}, 2, {2, 3}, kDebugT0 + 2 * kDebugBarMs},
      {"unreadable times are dropped", unreadable, {}, 3, {0, 2}, kDebugT0},
      {"no chart symbol: the frame times", noSymbol, {3, 5, 9}, 3, {3, 9}, kDebugT0 + 3 * kDebugBarMs},
      {"no state: the frame times", Value::map(), {4, 6}, 2, {4, 6}, kDebugT0 + 4 * kDebugBarMs},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    setState(tc.state);
    source() = debugFramesAt(tc.frameBars);
    sync(true);
    const DebugTimelineView timeline = c().playbackTimeline();
    ASSERT_EQ(timeline.size(), tc.length);
    EXPECT_EQ(c().playbackTimelineLength(), tc.length);
    EXPECT_EQ(c().playbackDisplayBounds(), tc.bounds);
    EXPECT_EQ(timeline.at(0), tc.firstTimeMs);
    EXPECT_THROW(timeline.at(tc.length), std::out_of_range);
  }
}

TEST_F(BluePrintsDebugFramesTest, OneBarTimelineHasNoRatioAndCannotBeSought) {
  setState(debugSeriesState(5, 4));
  source() = debugFramesAt({4});
  sync(true);
  EXPECT_EQ(c().playbackTimelineLength(), 1);
  EXPECT_EQ(c().playbackProgressRatio(), 0.0);
  const int signal = c().debugUiSignal().current();
  c().seekToPlaybackOffset(0);
  EXPECT_TRUE(c().followRuntimeBar().current());
  EXPECT_EQ(c().pinnedBarIndex().current(), -1);
  EXPECT_EQ(c().debugUiSignal().current(), signal);
}

// ---- Cursor ------------------------------------------------------------------------------------

TEST_F(BluePrintsDebugFramesTest, SeekPinsTheBarEvenWithoutAFrame) {
  setState(debugSeriesState(10, 0, 9));
  source() = debugFramesAt({2, 5, 9});
  sync(true);
  ASSERT_EQ(shownBar(), 9);

  c().seekToPlaybackOffset(3);
  EXPECT_FALSE(c().followRuntimeBar().current());
  EXPECT_EQ(c().pinnedBarIndex().current(), 3);
  EXPECT_EQ(c().playbackCursorBarIndex(), 3);
  EXPECT_EQ(c().selectedFrameIndex().current(), -1);
  EXPECT_EQ(c().currentPlaybackFrame(), nullptr);
  EXPECT_EQ(c().currentPlaybackOffset(), 3);
  EXPECT_DOUBLE_EQ(c().playbackProgressRatio(), 3.0 / 9.0);
  EXPECT_DOUBLE_EQ(c().timelineHoverRatio().current(), 3.0 / 9.0);
  EXPECT_EQ(c().currentPlaybackDisplayTimeMs(), kDebugT0 + 3 * kDebugBarMs);

  c().seekToPlaybackOffset(5);
  EXPECT_EQ(shownBar(), 5);
  EXPECT_EQ(c().selectedFrameIndex().current(), 1);
  c().seekToPlaybackOffset(99);  // clamped to the last bar
  EXPECT_EQ(c().pinnedBarIndex().current(), 9);
  EXPECT_EQ(shownBar(), 9);
  EXPECT_DOUBLE_EQ(c().playbackProgressRatio(), 1.0);
}

TEST_F(BluePrintsDebugFramesTest, TheRecordedPartOfTheTimelineEndsAtTheNewestFrame) {
  EXPECT_EQ(c().recordedPlaybackLength(), 0);
  // No series: the timeline is the frame times, all recorded.
  source() = debugFramesAt({1, 3, 5});
  sync(true);
  EXPECT_EQ(c().recordedPlaybackLength(), 3);
  // A series from bar 2 of which bars 2..5 are recorded.
  setState(debugSeriesState(10, 2, 9));
  source() = debugFramesAt({2, 5});
  sync(true);
  EXPECT_EQ(c().playbackTimelineLength(), 8);
  EXPECT_EQ(c().recordedPlaybackLength(), 4);
  source().clear();
  sync(true);
  EXPECT_EQ(c().recordedPlaybackLength(), 0);
}

TEST_F(BluePrintsDebugFramesTest, ABarSoughtPastTheNewestFrameIsNotRecordedYetUntilTheReplayReachesIt) {
  host.setDebugRunning(true);
  setState(debugSeriesState(20, 0, 6));
  source() = debugFramesAt({2, 4, 6});
  sync();
  EXPECT_FALSE(c().isCursorPastRecordedSteps()) << "following the replay";
  c().isPaused().set(true);
  c().seekToPlaybackOffset(15);
  EXPECT_TRUE(c().isCursorPastRecordedSteps());
  EXPECT_EQ(c().currentPlaybackFrame(), nullptr);
  c().seekToPlaybackOffset(3);  // no frame, yet inside the recording
  EXPECT_FALSE(c().isCursorPastRecordedSteps());
  c().seekToPlaybackOffset(15);

  for (const Frame& frame : debugFramesAt({10, 15})) source().push_back(frame);
  EXPECT_TRUE(sync());
  EXPECT_FALSE(c().isCursorPastRecordedSteps());
  EXPECT_EQ(shownBar(), 15);
}

TEST_F(BluePrintsDebugFramesTest, CurrentBarFollowsTheRuntimeOnlyWhileFollowingARunningReplay) {
  setState(debugSeriesState(20, 0, 12));
  source() = debugFramesAt({3, 7});
  sync(true);  // selects the newest frame, bar 7
  const struct {
    bool running, follow, paused;
    qint64 want;
  } cases[] = {
      {true, true, false, 12},  // the runtime's bar
      {true, true, true, 7},    // paused: the selected frame's bar
      {false, true, false, 7},  // finished
      {true, false, false, 7},  // not following
  };
  for (const auto& tc : cases) {
    host.setDebugRunning(tc.running);
    c().followRuntimeBar().set(tc.follow);
    c().isPaused().set(tc.paused);
    EXPECT_EQ(c().currentBarIndex(), tc.want) << tc.running << tc.follow << tc.paused;
  }
  c().selectedFrameIndex().set(-1);  // no frame: the runtime's bar again
  EXPECT_EQ(c().currentBarIndex(), 12);
}

TEST_F(BluePrintsDebugFramesTest, PausedDuringARunningReplayNewFramesKeepTheCursorAndResumeFollows) {
  host.setDebugRunning(true);
  setState(debugSeriesState(20, 0, 6));
  source() = debugFramesAt({2, 4, 6});
  sync();
  EXPECT_EQ(shownBar(), 6);

  c().isPaused().set(true);
  for (const Frame& frame : debugFramesAt({8, 10})) source().push_back(frame);
  setState(debugSeriesState(20, 0, 10));
  EXPECT_TRUE(sync());
  EXPECT_FALSE(c().followRuntimeBar().current());
  EXPECT_EQ(c().pinnedBarIndex().current(), 6);
  EXPECT_EQ(shownBar(), 6);
  EXPECT_EQ(c().playbackCursorBarIndex(), 6);

  c().isPaused().set(false);  // what a resume does before its forced sync
  c().followRuntimeBar().set(true);
  sync(true);
  EXPECT_EQ(c().pinnedBarIndex().current(), -1);
  EXPECT_EQ(c().selectedFrameIndex().current(), 4);
  EXPECT_EQ(shownBar(), 10);
  EXPECT_EQ(c().playbackCursorBarIndex(), 10);
}

// ---- Frame sync ----------------------------------------------------------------------------------

TEST_F(BluePrintsDebugFramesTest, AppendsTheNewTailAndCopiesAfreshWhenThePrefixNoLongerMatches) {
  source() = debugFramesAt({0, 1, 2});
  sync();
  // A prefix frame the editor changed in place is not looked at again when
  // the tail can be appended.
  source()[0].nodeTraces.clear();
  source().push_back(debugFrame(3));
  EXPECT_TRUE(sync());
  EXPECT_EQ(localBars(), (std::vector<qint64>{0, 1, 2, 3}));
  EXPECT_EQ(c().debugFrames().front().nodeTraces.size(), 1u);
  EXPECT_EQ(c().frameTimes(), (std::vector<qint64>{kDebugT0, kDebugT0 + kDebugBarMs, kDebugT0 + 2 * kDebugBarMs,
                                                   kDebugT0 + 3 * kDebugBarMs}));

  // The editor replaced its last frame with one of another time: afresh.
  source().back().timeMs += 1;
  source().push_back(debugFrame(4));
  EXPECT_TRUE(sync());
  EXPECT_EQ(c().debugFrames().front().nodeTraces.size(), 0u);
  EXPECT_EQ(c().frameTimes()[3], kDebugT0 + 3 * kDebugBarMs + 1);
  EXPECT_EQ(localBars(), (std::vector<qint64>{0, 1, 2, 3, 4}));
}

TEST_F(BluePrintsDebugFramesTest, EditorDroppingItsOldestFramesKeepsThePinnedBar) {
  source() = debugFramesAt({1, 3, 5, 7, 9});
  sync();
  c().seekToPlaybackOffset(4);  // bar 5 (the bounds are the frames' 1..9)
  ASSERT_EQ(shownBar(), 5);
  source() = debugFramesAt({5, 7, 9, 11, 13});  // same length, oldest dropped
  EXPECT_TRUE(sync());
  EXPECT_EQ(localBars(), (std::vector<qint64>{5, 7, 9, 11, 13}));
  EXPECT_EQ(c().pinnedBarIndex().current(), 5);
  EXPECT_EQ(c().selectedFrameIndex().current(), 0);
  EXPECT_EQ(shownBar(), 5);

  source() = debugFramesAt({9, 11, 13, 15, 17});  // the pinned frame is gone
  sync();
  EXPECT_EQ(c().pinnedBarIndex().current(), 9);  // clamped into the bounds
  EXPECT_EQ(shownBar(), 9);
}

TEST_F(BluePrintsDebugFramesTest, UnchangedSignatureChangesNothing) {
  source() = debugFramesAt({1, 2});
  ASSERT_TRUE(sync());
  const int signal = c().debugUiSignal().current();
  source()[0] = debugFrame(0);  // not part of the signature
  c().selectedFrameIndex().set(0);
  EXPECT_FALSE(sync());
  EXPECT_EQ(c().debugFrames().front().barIndex, 1);
  EXPECT_EQ(c().selectedFrameIndex().current(), 0);
  EXPECT_EQ(c().debugUiSignal().current(), signal);
  EXPECT_TRUE(sync(true));
  EXPECT_EQ(c().debugUiSignal().current(), signal + 1);
}

TEST_F(BluePrintsDebugFramesTest, KeepsTheNewestFiveThousandFramesAndShiftsTheSelection) {
  source() = debugFramesAt(barRange(0, 4997));
  sync();
  c().followRuntimeBar().set(false);  // free: the selection is kept by frame
  c().selectedFrameIndex().set(10);
  for (const Frame& frame : debugFramesAt(barRange(4998, 5002))) source().push_back(frame);
  EXPECT_TRUE(sync());
  ASSERT_EQ(c().debugFrames().size(), size_t(BluePrintsDebugController::kMaxFrames));
  EXPECT_EQ(c().frameTimes().size(), size_t(BluePrintsDebugController::kMaxFrames));
  EXPECT_EQ(c().debugFrames().front().barIndex, 3);
  EXPECT_EQ(c().frameTimes().front(), kDebugT0 + 3 * kDebugBarMs);
  EXPECT_EQ(c().selectedFrameIndex().current(), 7);
  EXPECT_EQ(shownBar(), 10);
  // The editor's list is longer than the window's, yet unchanged: no re-sync
  // and no further shift.
  EXPECT_FALSE(sync());
  EXPECT_EQ(shownBar(), 10);
}

TEST_F(BluePrintsDebugFramesTest, AnEmptiedListDropsTheCursorAndSelection) {
  source() = debugFramesAt({1, 2, 3});
  sync();
  c().seekToPlaybackOffset(1);
  ASSERT_TRUE(c().selectedNodeId().current().has_value());
  source().clear();
  EXPECT_TRUE(sync());
  EXPECT_TRUE(c().debugFrames().empty());
  EXPECT_TRUE(c().frameTimes().empty());
  EXPECT_EQ(c().selectedFrameIndex().current(), -1);
  EXPECT_EQ(c().pinnedBarIndex().current(), -1);
  EXPECT_FALSE(c().selectedNodeId().current().has_value());
  EXPECT_EQ(c().currentPlaybackFrame(), nullptr);
}

TEST_F(BluePrintsDebugFramesTest, TheEditorsListGoesOnFromTheWindowsOnlyWhenBothEndsLineUp) {
  const std::vector<Frame> editor = debugFramesAt({1, 2, 3});
  std::vector<Frame> retimed = editor;
  retimed[1].timeMs += 1;
  std::vector<Frame> rebarred = editor;
  rebarred[1].barIndex = 9;
  const std::vector<Frame> slid = debugFramesAt({2, 3, 4, 5});
  const std::vector<Frame> restarted = debugFramesAt({0, 2, 3, 4});
  const std::vector<Frame> longer = debugFramesAt({0, 1, 2, 3, 4});
  const struct {
    const char* name;
    BlueprintBacktestDebugFrames local;
    BlueprintBacktestDebugFrames editor;
    std::optional<size_t> want;
  } cases[] = {
      {"empty local list", {}, editor, std::nullopt},
      {"local as long as the source", {editor.begin(), editor.end()}, editor, 2},
      {"matching prefix", {editor.begin(), editor.begin() + 2}, editor, 1},
      {"last frame retimed", {editor.begin(), editor.begin() + 2}, retimed, std::nullopt},
      {"last frame of another bar", {editor.begin(), editor.begin() + 2}, rebarred, std::nullopt},
      {"oldest dropped by the editor", {editor.begin(), editor.end()}, slid, 1},
      {"start no longer lines up", {editor.begin(), editor.end()}, restarted, std::nullopt},
      {"oldest dropped by the window", {editor.begin() + 1, editor.end()}, longer, 3},
      {"newest not in the source", {slid.begin(), slid.end()}, editor, std::nullopt},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(BluePrintsDebugController::continuedDebugFrameIndex(tc.local, tc.editor), tc.want) << tc.name;
  }
}

TEST_F(BluePrintsDebugFramesTest, AtTheEditorsLimitAPollCopiesOnlyTheNewFramesAndKeepsTheSelectedOne) {
  source() = debugFramesAt(barRange(0, 9));
  sync();
  c().followRuntimeBar().set(false);
  c().selectedFrameIndex().set(5);  // bar 5
  // The editor drops its three oldest as three new frames come; its copy of
  // the window's newest was replaced in place.
  source().erase(source().begin(), source().begin() + 3);
  source()[6].nodeTraces.clear();
  for (const Frame& frame : debugFramesAt({10, 11, 12})) source().push_back(frame);
  // A frame the window holds already is not taken again.
  source()[0].nodeTraces.clear();
  const Frame* kept = &c().debugFrames()[4];
  EXPECT_TRUE(sync());
  EXPECT_EQ(localBars(), barRange(3, 12));
  EXPECT_EQ(&c().debugFrames()[1], kept);
  EXPECT_EQ(c().debugFrames().front().nodeTraces.size(), 1u);
  EXPECT_TRUE(c().debugFrames()[6].nodeTraces.empty());
  EXPECT_EQ(c().frameTimes().front(), kDebugT0 + 3 * kDebugBarMs);
  EXPECT_EQ(c().frameTimes().size(), 10u);
  EXPECT_EQ(c().selectedFrameIndex().current(), 2);
  EXPECT_EQ(c().currentFrame()->barIndex, 5);
}

TEST_F(BluePrintsDebugFramesTest, APollHoldsTheEditorsOwnFramesAndTakesAReplacedNewestAnew) {
  const BlueprintBacktestDebugFrames& editor = source();
  source() = debugFramesAt(barRange(0, 4));
  sync();
  const Frame* oldNewest = &c().debugFrames().back();
  // The editor records its newest step again, which gives a new frame, and
  // goes on by one.
  source().back() = debugFrame(4);
  source().push_back(debugFrame(5));
  EXPECT_TRUE(sync());
  ASSERT_EQ(c().debugFrames().size(), editor.size());
  for (size_t i = 0; i < editor.size(); ++i) EXPECT_EQ(&c().debugFrames()[i], &editor[i]) << i;
  EXPECT_NE(&c().debugFrames()[4], oldNewest);
  EXPECT_TRUE(c().debugFrames()[4].nodeTraces.empty());
}

TEST_F(BluePrintsDebugFramesTest, TheFramesAPollLetsGoOfAreFreedOnTheNextTurnOfTheEventLoop) {
  source() = debugFramesAt(barRange(0, 4));
  auto oldest = std::make_shared<RunObject>();
  auto newest = std::make_shared<RunObject>();
  source().front().runtimeSnapshot = Value(oldest);
  source().back().runtimeSnapshot = Value(newest);
  sync();
  const std::weak_ptr<RunObject> oldestHeld = oldest;
  const std::weak_ptr<RunObject> newestHeld = newest;
  oldest.reset();
  newest.reset();
  // The editor drops its oldest and replaces its newest in place as a new
  // frame comes: the window shows the new list at once.
  source().erase(source().begin());
  source().back() = debugFrame(4);
  source().push_back(debugFrame(5));
  EXPECT_TRUE(sync());
  EXPECT_EQ(localBars(), barRange(1, 5));
  EXPECT_EQ(c().debugFrames()[3].runtimeSnapshot.get(QStringLiteral("barIndex")).toInt(), 4);
  EXPECT_FALSE(oldestHeld.expired());
  EXPECT_FALSE(newestHeld.expired());
  time->runPending();
  EXPECT_TRUE(oldestHeld.expired());
  EXPECT_TRUE(newestHeld.expired());
}

// ---- Hover and drag ----------------------------------------------------------------------------

TEST_F(BluePrintsDebugFramesTest, HoverIsClampedAndRestsOnTheCursorUnlessDragging) {
  setState(debugSeriesState(11));
  source() = debugFramesAt({2, 10});
  sync();
  c().seekToPlaybackOffset(5);
  EXPECT_DOUBLE_EQ(c().timelineHoverRatio().current(), 0.5);

  c().setTimelineHover(1.7);
  EXPECT_DOUBLE_EQ(c().timelineHoverRatio().current(), 1.0);
  c().setTimelineHover(-0.2);
  EXPECT_DOUBLE_EQ(c().timelineHoverRatio().current(), 0.0);
  c().seekToPlaybackOffset(8);  // hovering: the hover stays with the pointer
  EXPECT_DOUBLE_EQ(c().timelineHoverRatio().current(), 0.0);

  c().startTimelineDrag();
  c().setTimelineHover(std::nullopt);  // left the ruler while dragging
  EXPECT_DOUBLE_EQ(c().timelineHoverRatio().current(), 0.0);
  c().endTimelineDrag();
  EXPECT_FALSE(c().isTimelineDragging());
  EXPECT_DOUBLE_EQ(c().timelineHoverRatio().current(), 0.8);
  c().seekToPlaybackOffset(2);
  EXPECT_DOUBLE_EQ(c().timelineHoverRatio().current(), 0.2);
}

}  // namespace
}  // namespace kw
