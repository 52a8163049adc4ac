// The backtest window's controller over a stand-in editor on manual time:
// its run settings, launches, stops and restarts, playback frames and
// controls, and its clean-up when it closes.
#include "pages/window/backtest/controller/back_test_controller.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "pages/blueprint/index/runs/blueprint_backtest_data.h"
#include "pages/window/backtest/run_window_controller_fixture.h"

#include <QObject>

#include <gtest/gtest.h>

namespace kw {
namespace {

const QString kBlueprint = test::kRunWindowBlueprint;

BlueprintOrderRecord tradeRecord() {
  BlueprintOrderRecord record;
  record.symbol = QStringLiteral("ETHUSDT");
  return record;
}

// A runtime state at a replay step, with extra keys.
Value stepState(qint64 index, std::initializer_list<std::pair<QString, Value>> extra = {}) {
  Value state = Value::object({{QStringLiteral("backtest.index"), Value(static_cast<long long>(index))}});
  for (const auto& [key, value] : extra) state.insert(key, value);
  return state;
}

class BackTestControllerTest : public test::RunWindowControllerFixture<BackTestController> {
 protected:
  // Starts a launch that runs until the test releases the replay.
  void launch() {
    spawn(controller->startBacktest());
    time->runPending();
  }
  // Publishes the steps while the replay runs.
  void publishSteps(std::initializer_list<qint64> steps) {
    for (const qint64 step : steps) host.publishState(kBlueprint, stepState(step));
  }
  std::vector<qint64> frameSteps() const {
    std::vector<qint64> out;
    for (const auto& frame : controller->playbackFrames()) out.push_back(frame.sourceIndex);
    return out;
  }
};

// ---- Run settings -------------------------------------------------------------------

TEST_F(BackTestControllerTest, SeedsTheRunSettingsFromTheWindowArguments) {
  const struct {
    double capital, margin, leverage;
    QString interval;
    double wantMargin, wantLeverage;
    QString wantInterval;
  } cases[] = {
      {1000, 0, 0, QStringLiteral(" 4h "), 1000, 10, QStringLiteral("4h")},
      {0, -1, -3, QString(), 0, 10, QStringLiteral("15m")},
      {2000, 300, 20, QStringLiteral("1m"), 300, 20, QStringLiteral("1m")},
  };
  for (const auto& c : cases) {
    BackTestControllerArgs args = defaultArgs();
    args.initialCapital = c.capital;
    args.margin = c.margin;
    args.leverage = c.leverage;
    args.interval = c.interval;
    BackTestController& ctl = make(args);
    EXPECT_EQ(ctl.effectiveInitialCapital(), c.capital);
    EXPECT_EQ(ctl.effectiveMargin(), c.wantMargin);
    EXPECT_EQ(ctl.effectiveLeverage(), c.wantLeverage);
    EXPECT_EQ(ctl.effectiveInterval(), c.wantInterval);
    EXPECT_EQ(ctl.effectiveSymbol(), QStringLiteral("ETHUSDT"));
    ctl.onClose();
  }
}

TEST_F(BackTestControllerTest, SeedsTheFeeFromTheWindowsOwnBlueprint) {
  host.activeFeeBps = 7;
  host.feeBpsByBlueprint[kBlueprint] = 4;
  EXPECT_DOUBLE_EQ(make().effectiveFeePercent(), 0.04) << "the window's blueprint, not the active one";
  controller->onClose();
  host.documents.clear();
  EXPECT_DOUBLE_EQ(make().effectiveFeePercent(), 0.07) << "the active one when the window's is gone";
}

TEST_F(BackTestControllerTest, SettersKeepTheirRules) {
  BackTestController& ctl = make();
  ctl.setMarketType(QStringLiteral("SPOT"));
  EXPECT_EQ(ctl.selectedContractMode().current(), QString());
  ctl.setMarketType(QStringLiteral("Contract"));
  EXPECT_EQ(ctl.effectiveMarketType(), QStringLiteral("futures"));
  EXPECT_EQ(ctl.selectedContractMode().current(), QStringLiteral("USDT"));
  ctl.selectedContractMode().set(QStringLiteral("COIN"));
  ctl.setMarketType(QStringLiteral("future"));
  EXPECT_EQ(ctl.selectedContractMode().current(), QStringLiteral("COIN")) << "the same market changes nothing";

  const struct {
    std::optional<qint64> start, end;
    qint64 wantStart, wantEnd;
  } ranges[] = {{5000, std::nullopt, 5000, 5000}, {std::nullopt, 500, 500, 500}, {2000, 2500, 2000, 2500}};
  for (const auto& r : ranges) {
    ctl.setDateRange(1000, 3000);
    ctl.setDateRange(r.start, r.end);
    EXPECT_EQ(ctl.effectiveStartTimeMs(), r.wantStart);
    EXPECT_EQ(ctl.effectiveEndTimeMs(), r.wantEnd);
  }

  ctl.setFeePercent(0);
  ctl.updateLeverage(0);
  ctl.setMargin(-5);
  ctl.setSymbol(QStringLiteral("  "));
  EXPECT_EQ(ctl.effectiveFeePercent(), 0);
  EXPECT_EQ(ctl.effectiveLeverage(), 5);
  EXPECT_EQ(ctl.effectiveMargin(), 500);
  EXPECT_EQ(ctl.effectiveSymbol(), QStringLiteral("ETHUSDT"));
}

// ---- Launch, stop, restart ------------------------------------------------------------

TEST_F(BackTestControllerTest, ALaunchWritesTheSettingsInOrderThenReplays) {
  const struct {
    QString contractMode;
    bool writesContractMode;
  } cases[] = {{QStringLiteral("USDT"), true}, {QStringLiteral("  "), false}};
  for (const auto& c : cases) {
    host.calls.clear();
    BackTestControllerArgs args = defaultArgs();
    args.contractMode = c.contractMode;
    make(args);
    launch();
    QStringList want{QStringLiteral("openBlueprintTab:bp"), QStringLiteral("resetBacktestSession"),
                     QStringLiteral("setExecutionMarketType:futures")};
    if (c.writesContractMode) want << QStringLiteral("setExecutionContractMode:USDT");
    want << QStringLiteral("setExecutionInterval:1h") << QStringLiteral("setExecutionInitialCapitalFromRaw:1000")
         << QStringLiteral("setExecutionMarginFromRaw:500") << QStringLiteral("setExecutionLeverageFromRaw:5")
         << QStringLiteral("setExecutionFeePercentFromRaw:0.02")
         << QStringLiteral("runBacktestReplay:ETHUSDT:1000:3000");
    EXPECT_EQ(host.calls, want);
    EXPECT_TRUE(controller->isLaunchPending().current());
    EXPECT_FALSE(controller->canRestartBacktest()) << "running unpaused";
    host.releaseReplay();
    EXPECT_TRUE(controller->hasCompletedRun().current());
    EXPECT_FALSE(controller->isLaunchPending().current());
    controller->onClose();
  }
}

TEST_F(BackTestControllerTest, ALaunchForABlueprintGoneFromTheWorkspaceIsRefused) {
  host.documents.clear();
  make();
  launch();
  EXPECT_TRUE(host.calls.isEmpty()) << "nothing written into the active blueprint, no replay";
  EXPECT_FALSE(controller->isLaunchPending().current());
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::warning);
  EXPECT_EQ(alerts->shown[0].context, &window);
}

TEST_F(BackTestControllerTest, MissingCandlesShowTheErrorAndEndTheLaunch) {
  make();
  launch();
  host.releaseReplay(std::make_exception_ptr(BlueprintReplayDataUnavailableException(QStringLiteral("no candles"))));
  EXPECT_EQ(alertMessages(), QStringList{QStringLiteral("no candles")});
  EXPECT_FALSE(controller->isLaunchPending().current());
  EXPECT_FALSE(controller->hasCompletedRun().current());
}

TEST_F(BackTestControllerTest, ARestartFromPauseStopsTheRunningReplayFirst) {
  make();
  launch();
  publishSteps({0, 1, 2});
  controller->togglePlayback();  // pause
  ASSERT_TRUE(controller->canRestartBacktest());
  launch();  // the second launch waits for the first replay to end
  EXPECT_EQ(host.replays.size(), 1u);
  EXPECT_EQ(host.calls.count(QStringLiteral("stopToolbarExecution")), 1);
  time->advance(16 * 10);
  host.releaseReplay();  // the first replay ends during the wait
  EXPECT_TRUE(controller->isLaunchPending().current()) << "the older launch leaves the newer one pending";
  time->advance(16);
  ASSERT_EQ(host.replays.size(), 2u);
  EXPECT_FALSE(controller->hasCompletedRun().current()) << "the window was reset for the new run";
  host.releaseReplay();
  EXPECT_FALSE(controller->isLaunchPending().current());
}

TEST_F(BackTestControllerTest, ARestartWhoseReplayDoesNotStopAsksToRetryLater) {
  make();
  launch();
  publishSteps({0, 1});
  controller->togglePlayback();
  launch();
  time->advance(2990);
  EXPECT_TRUE(alerts->shown.empty());
  time->advance(30);
  EXPECT_EQ(host.replays.size(), 1u);
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::warning);
  EXPECT_EQ(alerts->shown[0].alert.message, tr(QStringLiteral("please_retry_later")));
  EXPECT_FALSE(controller->isLaunchPending().current());
  EXPECT_EQ(frameSteps(), (std::vector<qint64>{0, 1})) << "the window keeps its frames";
}

TEST_F(BackTestControllerTest, AStopLeavesThePlaybackPausedOnItsFirstFrame) {
  make();
  launch();
  publishSteps({0, 1, 2, 3});
  time->advance(60 * 3);
  spawn(controller->stopBacktest());
  time->runPending();
  EXPECT_TRUE(controller->isPlaybackPaused().current());
  EXPECT_EQ(host.calls.count(QStringLiteral("stopToolbarExecution")), 1);
  const int signal = controller->playbackSignal().current();
  host.releaseReplay();  // the replay winds down; the running flag drops
  EXPECT_EQ(controller->playbackCursor().current(), 0);
  EXPECT_TRUE(controller->isPlaybackPaused().current());
  EXPECT_GT(controller->playbackSignal().current(), signal);
  time->advance(60 * 5);
  EXPECT_EQ(controller->playbackCursor().current(), 0) << "the tick does not resume it";
}

TEST_F(BackTestControllerTest, AutoStartRunsOnceAfterTheNextFrame) {
  make();
  controller->requestAutoStart();
  controller->requestAutoStart();
  EXPECT_TRUE(host.replays.empty());
  time->runPending();
  EXPECT_EQ(host.replays.size(), 1u);
  host.releaseReplay();
  time->runPending();
  EXPECT_EQ(host.replays.size(), 1u) << "a second request is ignored";
}

TEST_F(BackTestControllerTest, AutoStartWaitsForNoReplayRunningUnpaused) {
  host.isBacktestReplayRunning().set(true);  // another window's replay
  make();
  controller->requestAutoStart();
  time->runPending();
  EXPECT_TRUE(host.replays.empty());
}

// ---- Closing ---------------------------------------------------------------------------

TEST_F(BackTestControllerTest, ClosingStopsARunningReplayAndResetsTheSessionWithoutWindows) {
  make();
  launch();
  host.calls.clear();
  controller->onClose();
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("resetBacktestSession")}) << "no window manager: reset at once";
  time->runPending();
  EXPECT_EQ(host.calls, (QStringList{QStringLiteral("resetBacktestSession"), QStringLiteral("stopToolbarExecution")}))
      << "the stop comes after the next frame";
  const auto calls = host.calls;
  host.publishState(kBlueprint, stepState(5));
  time->advance(600);
  EXPECT_EQ(host.calls, calls) << "a closed controller does nothing";
  EXPECT_TRUE(controller->playbackFrames().empty());
}

// ---- Frames ------------------------------------------------------------------------------

TEST_F(BackTestControllerTest, CapturesOneFramePerStepAndStartsOverWhenTheStepGoesBack) {
  make();
  host.publishState(kBlueprint, stepState(3));
  EXPECT_TRUE(controller->playbackFrames().empty()) << "nothing runs and nothing ran";
  launch();
  publishSteps({0, 1, 1, 2});
  EXPECT_EQ(frameSteps(), (std::vector<qint64>{0, 1, 2}));
  EXPECT_EQ(controller->playbackFrames().back().orderRecords, nullptr) << "live list while running";
  EXPECT_TRUE(controller->playbackFrames().back().chartVisualScene.isMap());
  EXPECT_EQ(controller->playbackFrames().back().chartVisualScene.size(), 0);

  host.backtestOrderRecords().prepend(tradeRecord());
  host.isBacktestReplayPaused().set(true);  // the forced capture replaces the last frame
  EXPECT_EQ(frameSteps(), (std::vector<qint64>{0, 1, 2}));
  const auto frozen = controller->playbackFrames().back().orderRecords;
  ASSERT_NE(frozen, nullptr);
  EXPECT_EQ(frozen->size(), 1u);
  host.isBacktestReplayPaused().set(false);
  EXPECT_EQ(controller->playbackFrames().back().orderRecords, frozen) << "an unchanged list is shared";

  publishSteps({1});
  EXPECT_EQ(frameSteps(), (std::vector<qint64>{1}));
  EXPECT_EQ(controller->playbackCursor().current(), 0);
}

TEST_F(BackTestControllerTest, DuringARunTheFramesAreCappedKeepingTheFirst) {
  const struct {
    bool paused;
    qsizetype cursor;
    qsizetype want;
  } cases[] = {{false, 5, 2399}, {true, 900, 899}, {true, 1, 1}, {true, 0, 0}};
  for (const auto& c : cases) {
    make();
    launch();
    for (qint64 step = 0; step < 2400; ++step) host.publishState(kBlueprint, stepState(step));
    ASSERT_EQ(controller->playbackFrames().size(), 2400u);
    controller->playbackCursor().set(c.cursor);
    if (c.paused) controller->isPlaybackPaused().set(true);
    host.publishState(kBlueprint, stepState(2400));
    ASSERT_EQ(controller->playbackFrames().size(), 2400u);
    EXPECT_EQ(controller->playbackFrames()[0].sourceIndex, 0);
    EXPECT_EQ(controller->playbackFrames()[1].sourceIndex, 2);
    EXPECT_EQ(controller->playbackCursor().current(), c.want) << c.cursor;
    host.releaseReplay();
    controller->onClose();
  }
}

TEST_F(BackTestControllerTest, AfterTheRunThePlaybackPausesAtTheEndAndPlaysAgainFromTheStart) {
  make();
  launch();
  publishSteps({0, 1, 2});
  host.releaseReplay();
  time->advance(60 * 5);
  EXPECT_EQ(controller->playbackCursor().current(), 2);
  EXPECT_TRUE(controller->isPlaybackPaused().current());
  EXPECT_FALSE(controller->isPlaybackRunning());
  controller->togglePlayback();
  EXPECT_EQ(controller->playbackCursor().current(), 0);
  EXPECT_TRUE(controller->isPlaybackRunning());
  time->advance(60);
  EXPECT_EQ(controller->playbackCursor().current(), 1);
}

TEST_F(BackTestControllerTest, PlayWithoutFramesLaunches) {
  make();
  controller->togglePlayback();
  time->runPending();
  EXPECT_EQ(host.replays.size(), 1u);
}

TEST_F(BackTestControllerTest, SeeksTheNearestFrameEarlierOnATie) {
  make();
  launch();
  publishSteps({0, 10, 20});
  host.releaseReplay();
  const struct {
    double ratio;
    qint64 want;
  } cases[] = {{0.7, 10}, {0.75, 10}, {0.8, 20}, {-1, 0}, {7, 20}, {0.5, 10}};
  for (const auto& c : cases) {
    controller->seekPlaybackProgress(c.ratio);
    EXPECT_EQ(controller->currentPlaybackSourceIndex(), c.want) << c.ratio;
    EXPECT_TRUE(controller->isPlaybackPaused().current());
  }
}

TEST_F(BackTestControllerTest, FastForwardStepsGrowWithTheSpan) {
  const struct {
    qint64 span, step;
  } cases[] = {{240, 12}, {241, 48}, {2400, 48}, {2401, 160}, {24001, 400}};
  for (const auto& c : cases) {
    make();
    launch();
    for (const qint64 step : {0, 12, 48, 160, 400}) {
      if (step < c.span) host.publishState(kBlueprint, stepState(step));
    }
    host.publishState(kBlueprint, stepState(c.span));
    host.releaseReplay();
    controller->seekPlaybackProgress(0);
    controller->fastForwardPlayback();
    EXPECT_EQ(controller->currentPlaybackSourceIndex(), c.step) << c.span;
    controller->rewindPlayback();
    EXPECT_EQ(controller->currentPlaybackSourceIndex(), 0);
    controller->onClose();
  }
}

TEST_F(BackTestControllerTest, JumpToEndPausesOnTheLastFrameFollowingTheLatestCandle) {
  make();
  launch();
  publishSteps({0, 1, 2});
  host.releaseReplay();
  controller->seekPlaybackProgress(0);
  controller->onChartViewportInteraction();
  controller->jumpToEnd();
  EXPECT_EQ(controller->playbackCursor().current(), 2);
  EXPECT_TRUE(controller->isPlaybackPaused().current());
  EXPECT_TRUE(controller->chart().followsLatest());
}

TEST_F(BackTestControllerTest, WithoutFramesTheGettersReadTheEditor) {
  make();
  host.backtestOrderRecords().prepend(tradeRecord());
  host.backtestSummary().set(BlueprintBacktestSummary{.netPnl = 5});
  EXPECT_EQ(controller->playbackProgress(), 0);
  EXPECT_EQ(controller->currentPlaybackSourceIndex(), 0);
  EXPECT_EQ(controller->orderRecords()->size(), 1u);
  EXPECT_EQ(controller->playbackSummary().netPnl, 5);
  EXPECT_EQ(controller->playbackEquityBase(), std::nullopt);
}

TEST_F(BackTestControllerTest, TheShownFramesEquityBaseFollowsItsRuntimeState) {
  make();
  launch();
  host.publishState(kBlueprint, stepState(0, {{QStringLiteral("backtest.margin"), 1000},
                                              {QStringLiteral("backtest.leverage"), 10}}));
  host.publishState(kBlueprint, stepState(1, {{QStringLiteral("context.marketType"), "spot"},
                                              {QStringLiteral("backtest.initialCapital"), 2500}}));
  controller->isPlaybackPaused().set(true);
  controller->playbackCursor().set(0);
  EXPECT_EQ(controller->playbackEquityBase(), 100.0);
  controller->playbackCursor().set(1);
  EXPECT_EQ(controller->playbackEquityBase(), 2500.0);
}

}  // namespace
}  // namespace kw

// ---- Chart frames ---------------------------------------------------------------------------

namespace kw {
namespace {

TEST_F(BackTestControllerTest, ChartFramesAreSpacedByTheAmountOfData) {
  const struct {
    qint64 frames;
    bool hasData;
    qint64 firstAppliedAfterMs;
  } cases[] = {{1000, true, 60}, {1000, false, 0}, {3000, true, 90}};
  for (const auto& c : cases) {
    make();
    launch();
    host.publishState(kBlueprint, stepState(0));
    host.releaseReplay();  // a forced frame now
    for (qint64 step = 1; step < c.frames; ++step) host.publishState(kBlueprint, stepState(step));
    ASSERT_EQ(static_cast<qint64>(controller->playbackFrames().size()), c.frames);
    spawn(controller->stopBacktest());  // paused: the tick leaves the cursor alone
    time->runPending();
    controller->chart().hasChartData().set(c.hasData);
    const qint64 startedMs = time->nowMs();
    int signal = controller->chartUiSignal().current();
    qint64 appliedAfterMs = -1;
    const auto applied = [&] { return controller->chartUiSignal().current() != signal; };
    for (qint64 ms = 0; ms <= 200 && appliedAfterMs < 0; ms += 10) {
      if (ms > 0) time->advance(10);  // the tick asks too
      if (!applied()) {
        controller->playbackCursor().set(controller->playbackCursor().current() + 1);
        host.publishState(kBlueprint, stepState(c.frames - 1));  // a revision asks for a frame
      }
      if (applied()) appliedAfterMs = time->nowMs() - startedMs;
    }
    EXPECT_EQ(appliedAfterMs, c.firstAppliedAfterMs) << c.frames << " frames";

    signal = controller->chartUiSignal().current();
    time->advance(600);
    EXPECT_EQ(controller->chartUiSignal().current(), signal) << "an unchanged step applies nothing";
    controller->onClose();
  }
}

TEST_F(BackTestControllerTest, WithoutARuntimeStateEveryChartFrameIsApplied) {
  make();
  time->advance(60 * 3);
  EXPECT_EQ(controller->chartUiSignal().current(), 3);
}

}  // namespace
}  // namespace kw
