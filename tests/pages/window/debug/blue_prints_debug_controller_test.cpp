// The debug window's controller over a stand-in editor on manual time: its
// run settings, launch, pause, resume and stop, its poll and listeners, its
// chart frames and its clean-up when it closes.
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "pages/blueprint/index/runs/blueprint_backtest_data.h"
#include "pages/window/backtest/run_window_controller_fixture.h"
#include "pages/window/debug/debug_frames_fixture.h"

#include <QObject>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <tuple>

namespace kw {
namespace {

const QString kBlueprint = test::kRunWindowBlueprint;

// The fake editor, whose scene store can fail.
class SceneFailingHost : public test::FakeStrategyRunHost {
 public:
  bool sceneFails = false;
  Value chartVisualSceneFor(const QString& blueprintId) const override {
    if (sceneFails) throw std::runtime_error("scene store gone");
    return FakeStrategyRunHost::chartVisualSceneFor(blueprintId);
  }
};

// The replay's series of 300 bars at runtime bar `index`, with a scene.
Value runningState(qint64 index, qint64 bars = 300) {
  Value state = test::debugSeriesState(bars, 0, index);
  state.insert(QStringLiteral("chart.visual.scene"), Value::object({{QStringLiteral("layers"), Value::list()}}));
  return state;
}

class BluePrintsDebugControllerTest
    : public test::RunWindowControllerFixture<BluePrintsDebugController, SceneFailingHost> {
 protected:
  // Starts a launch that runs until the test releases the replay, and lets
  // the ready step and the first chart sync run.
  void launch() {
    spawn(controller->startDebugReplay());
    time->runPending();
  }
  // A window whose launched replay has reached `bar`, its chart on it.
  void runTo(qint64 bar, qint64 bars = 300) {
    make();
    launch();
    host.publishState(kBlueprint, runningState(bar, bars));
    time->advance(BluePrintsDebugController::kChartSyncSpacingMs);
  }
  int chartSignal() const { return controller->chartUiSignal().current(); }
  qint64 sceneRevision() { return controller->visualController().revision(); }
};

// ---- Run settings -------------------------------------------------------------------

// The run settings in one line: symbol, market, contract mode, interval,
// range, capital/margin/leverage and fee.
QString settingsLine(const BluePrintsDebugController& c) {
  return QStringLiteral("%1 %2 %3 %4 %5..%6 %7/%8/%9 ")
             .arg(c.effectiveSymbol(), c.effectiveMarketType(), c.effectiveContractMode(), c.effectiveInterval())
             .arg(c.effectiveStartTimeMs())
             .arg(c.effectiveEndTimeMs())
             .arg(c.effectiveInitialCapital())
             .arg(c.effectiveMargin())
             .arg(c.effectiveLeverage()) +
         QString::number(c.effectiveFeePercent());
}

TEST_F(BluePrintsDebugControllerTest, SeedsTheRunSettingsFromTheWindowArguments) {
  const struct {
    double capital, margin, leverage;
    QString interval;
    QString want;
  } cases[] = {
      {1000, 0, 0, QStringLiteral(" 4h "), QStringLiteral("ETHUSDT futures USDT 4h 1000..3000 1000/1000/10 0.02")},
      {0, -1, -3, QString(), QStringLiteral("ETHUSDT futures USDT 15m 1000..3000 0/0/10 0.02")},
      {2000, 300, 20, QStringLiteral("1m"), QStringLiteral("ETHUSDT futures USDT 1m 1000..3000 2000/300/20 0.02")},
  };
  for (const auto& c : cases) {
    BluePrintsDebugControllerArgs args = defaultArgs();
    std::tie(args.initialCapital, args.margin, args.leverage, args.interval) =
        std::tie(c.capital, c.margin, c.leverage, c.interval);
    EXPECT_EQ(settingsLine(make(args)), c.want);
  }
}

TEST_F(BluePrintsDebugControllerTest, SeedsTheFeeFromTheWindowsOwnBlueprint) {
  host.activeFeeBps = 7;
  host.feeBpsByBlueprint[kBlueprint] = 4;
  EXPECT_DOUBLE_EQ(make().effectiveFeePercent(), 0.04) << "the window's blueprint, not the active one";
  host.documents.clear();
  EXPECT_DOUBLE_EQ(make().effectiveFeePercent(), 0.07) << "the active one when the window's is gone";
}

TEST_F(BluePrintsDebugControllerTest, SettersKeepTheirRules) {
  using Set = std::function<void(BluePrintsDebugController&)>;
  const struct {
    Set set;
    QString want;
  } cases[] = {
      {[](auto&) {}, QStringLiteral("ETHUSDT futures USDT 1h 1000..3000 1000/500/5 0.02")},
      {[](auto& c) { c.setMarketType(QStringLiteral("SPOT")); },
       QStringLiteral("ETHUSDT spot  1h 1000..3000 1000/500/5 0.02")},
      {[](auto& c) {
         c.setMarketType(QStringLiteral("spot"));
         c.setMarketType(QStringLiteral("CONTRACT"));
       },
       QStringLiteral("ETHUSDT futures USDT 1h 1000..3000 1000/500/5 0.02")},
      {[](auto& c) {  // the same market again changes nothing
         c.selectedContractMode().set(QStringLiteral("COIN"));
         c.setMarketType(QStringLiteral(" Future "));
       },
       QStringLiteral("ETHUSDT futures COIN 1h 1000..3000 1000/500/5 0.02")},
      {[](auto& c) { c.setDateRange(5000, std::nullopt); },
       QStringLiteral("ETHUSDT futures USDT 1h 3000..5000 1000/500/5 0.02")},
      {[](auto& c) { c.setDateRange(std::nullopt, 200); },
       QStringLiteral("ETHUSDT futures USDT 1h 200..1000 1000/500/5 0.02")},
      {[](auto& c) {
         c.setSymbol(QStringLiteral(" solusdt "));
         c.setInterval(QStringLiteral(" 4h "));
         c.setInitialCapital(2000);
         c.setMargin(300);
         c.setLeverage(20);
         c.setFeePercent(0);
       },
       QStringLiteral("SOLUSDT futures USDT 4h 1000..3000 2000/300/20 0")},
      {[](auto& c) {  // ignored
         c.setSymbol(QStringLiteral("  "));
         c.setInterval(QString());
         c.setInitialCapital(0);
         c.setMargin(-5);
         c.setLeverage(0);
         c.setFeePercent(-1);
       },
       QStringLiteral("ETHUSDT futures USDT 1h 1000..3000 1000/500/5 0.02")},
  };
  for (const auto& c : cases) {
    BluePrintsDebugController& ctl = make();
    c.set(ctl);
    EXPECT_EQ(settingsLine(ctl), c.want);
  }
}

// ---- Launch ------------------------------------------------------------------------

TEST_F(BluePrintsDebugControllerTest, ALaunchWritesTheSettingsInOrderThenRunsATracedReplay) {
  const struct {
    QString marketType, contractMode;
    QStringList settings;
  } cases[] = {
      {QStringLiteral("futures"), QStringLiteral("USDT"),
       {QStringLiteral("setExecutionMarketType:futures"), QStringLiteral("setExecutionContractMode:USDT")}},
      {QStringLiteral("futures"), QStringLiteral(" "), {QStringLiteral("setExecutionMarketType:futures")}},
      {QStringLiteral("spot"), QStringLiteral("USDT"), {QStringLiteral("setExecutionMarketType:spot")}},
  };
  for (const auto& c : cases) {
    host.replays.clear();
    BluePrintsDebugControllerArgs args = defaultArgs();
    args.marketType = c.marketType;
    args.contractMode = c.contractMode;
    make(args);
    host.calls.clear();
    launch();
    QStringList want{QStringLiteral("openBlueprintTab:bp"), QStringLiteral("resetBacktestSession")};
    want << c.settings << QStringLiteral("setExecutionInterval:1h")
         << QStringLiteral("setExecutionInitialCapitalFromRaw:1000") << QStringLiteral("setExecutionMarginFromRaw:500")
         << QStringLiteral("setExecutionLeverageFromRaw:5") << QStringLiteral("setExecutionFeePercentFromRaw:0.02")
         << QStringLiteral("runBacktestReplay:ETHUSDT:1000:3000");
    EXPECT_EQ(host.calls, want);
    ASSERT_EQ(host.replays.size(), 1u);
    EXPECT_TRUE(host.replays[0]->options.debugReplay);
    EXPECT_TRUE(host.replays[0]->options.debugTrace);
    EXPECT_TRUE(controller->isStartingReplay().current());
    EXPECT_FALSE(controller->canStartReplay());
    EXPECT_TRUE(controller->canStopReplay());
    host.releaseReplay();
    EXPECT_FALSE(controller->isStartingReplay().current());
    EXPECT_TRUE(controller->canStartReplay());
  }
}

TEST_F(BluePrintsDebugControllerTest, ALaunchForABlueprintGoneFromTheWorkspaceWritesNothing) {
  host.documents.clear();
  make();
  host.calls.clear();
  launch();
  // The editor would replay its active blueprint with these settings.
  EXPECT_EQ(host.calls, QStringList());
  EXPECT_FALSE(controller->isStartingReplay().current());
  EXPECT_TRUE(host.replays.empty());
  const std::vector<std::pair<AppAlertType, QString>> want{
      {AppAlertType::warning, tr(QStringLiteral("blueprint_trade_mount_blueprint_missing"))}};
  std::vector<std::pair<AppAlertType, QString>> shown;
  for (const auto& alert : alerts->shown) {
    shown.emplace_back(alert.alert.type, alert.alert.message);
    EXPECT_EQ(alert.context, &window) << "in the window";
  }
  EXPECT_EQ(shown, want);
}

TEST_F(BluePrintsDebugControllerTest, AFailedReplayEndsTheLaunch) {
  const struct {
    std::exception_ptr error;
    QStringList alerts;
    bool reachesCaller;
  } cases[] = {
      {std::make_exception_ptr(BlueprintReplayDataUnavailableException(QStringLiteral("no candles"))),
       {QStringLiteral("no candles")}, false},
      {std::make_exception_ptr(std::runtime_error("worker gone")), {}, true},
  };
  for (const auto& c : cases) {
    alerts->shown.clear();
    make();
    bool thrown = false;
    spawn([](BluePrintsDebugController* ctl, bool* out) -> QCoro::Task<void> {
      try {
        co_await ctl->startDebugReplay();
      } catch (const std::exception&) {
        *out = true;
      }
    }(controller.get(), &thrown));
    time->runPending();
    host.releaseReplay(c.error);
    QStringList shown;
    for (const auto& alert : alerts->shown) {
      shown << alert.alert.message;
      EXPECT_EQ(alert.alert.type, AppAlertType::error);
    }
    EXPECT_EQ(shown, c.alerts);
    EXPECT_EQ(thrown, c.reachesCaller);
    EXPECT_FALSE(controller->isStartingReplay().current());
  }
}

TEST_F(BluePrintsDebugControllerTest, AutoStartRunsOnceAfterTheNextFrameWhenNothingRuns) {
  const struct {
    bool backtest, debug;
    size_t replays;
  } cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}};
  for (const auto& c : cases) {
    host.replays.clear();
    host.setBacktestRunning(c.backtest);
    host.setDebugRunning(c.debug);
    make();
    EXPECT_EQ(controller->canStartReplay(), c.replays == 1);
    controller->requestAutoStart();
    controller->requestAutoStart();
    EXPECT_TRUE(host.replays.empty()) << "not before the next frame";
    time->runPending();
    EXPECT_EQ(host.replays.size(), c.replays);
    host.releaseReplay();
    host.setBacktestRunning(false);
    host.setDebugRunning(false);
    controller->requestAutoStart();
    time->runPending();
    EXPECT_EQ(host.replays.size(), c.replays) << "once per window";
  }
}

// ---- Pause, resume, stop, toggle ------------------------------------------------------------

TEST_F(BluePrintsDebugControllerTest, PauseResumeAndStopReachTheEditor) {
  runTo(40);
  host.calls.clear();

  controller->pauseDebugReplay();
  controller->pauseDebugReplay();
  EXPECT_TRUE(controller->isPaused().current());
  EXPECT_TRUE(controller->isRunningPaused());
  EXPECT_FALSE(controller->followRuntimeBar().current());
  EXPECT_FALSE(controller->chart().followsLatest());
  EXPECT_EQ(controller->pinnedBarIndex().current(), 40) << "pinned on the runtime's bar";
  host.publishState(kBlueprint, runningState(44));
  time->advance(BluePrintsDebugController::kPollMs);
  EXPECT_EQ(controller->chart().candleEndIndex(), 40) << "the chart stays on the pinned bar";

  controller->resumeDebugReplay();
  controller->resumeDebugReplay();
  EXPECT_FALSE(controller->isPaused().current());
  EXPECT_TRUE(controller->followRuntimeBar().current());
  EXPECT_TRUE(controller->chart().followsLatest());
  EXPECT_EQ(controller->pinnedBarIndex().current(), -1) << "released";
  EXPECT_EQ(controller->chart().candleEndIndex(), 44) << "following the runtime bar again";
  EXPECT_EQ(host.calls, (QStringList{QStringLiteral("pauseDebugReplayRuntime"),
                                     QStringLiteral("resumeDebugReplayRuntime")}))
      << "once each";

  // Stopped while paused: the pause stays until the next launch.
  controller->pauseDebugReplay();
  spawn(controller->stopDebugReplay());
  time->runPending();
  EXPECT_EQ(host.calls.count(QStringLiteral("stopDebugReplay")), 1);
  host.releaseReplay();
  EXPECT_TRUE(controller->isPaused().current());
  EXPECT_TRUE(controller->canStartReplay());
  launch();
  EXPECT_FALSE(controller->isPaused().current());
}

TEST_F(BluePrintsDebugControllerTest, PauseAndResumeDoNothingWithoutARunningDebugReplay) {
  make();
  host.setBacktestRunning(true);
  controller->pauseDebugReplay();
  EXPECT_FALSE(controller->isPaused().current());
  EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(BluePrintsDebugControllerTest, TogglePausesResumesAndStarts) {
  make();
  controller->toggleReplayPlayback();
  time->runPending();
  ASSERT_EQ(host.replays.size(), 1u) << "idle: starts";
  controller->toggleReplayPlayback();
  EXPECT_TRUE(controller->isPaused().current());
  controller->toggleReplayPlayback();
  EXPECT_FALSE(controller->isPaused().current());
  EXPECT_EQ(host.calls.count(QStringLiteral("pauseDebugReplayRuntime")), 1);
  EXPECT_EQ(host.calls.count(QStringLiteral("resumeDebugReplayRuntime")), 1);
  EXPECT_EQ(host.replays.size(), 1u);
}

// ---- Closing -------------------------------------------------------------------------------

TEST_F(BluePrintsDebugControllerTest, ClosingStopsARunningDebugReplayAfterTheFrame) {
  runTo(40);
  ASSERT_FALSE(controller->chartCandles().empty());
  host.calls.clear();
  controller->onClose();
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("resetBacktestSession")}) << "no window manager: reset at once";
  EXPECT_TRUE(controller->chartCandles().empty());
  time->runPending();
  EXPECT_EQ(host.calls, (QStringList{QStringLiteral("resetBacktestSession"), QStringLiteral("stopDebugReplay")}));

  const QStringList calls = host.calls;
  const int signal = chartSignal();
  host.publishState(kBlueprint, runningState(60));
  controller->toggleReplayPlayback();
  controller->ensureChartFrameAppliedFromBuild(0, true);
  time->advance(600);
  EXPECT_EQ(host.calls, calls) << "a closed controller does nothing";
  EXPECT_EQ(chartSignal(), signal);
}

TEST_F(BluePrintsDebugControllerTest, ClosingLeavesARunningBacktestAlone) {
  make();
  host.setBacktestRunning(true);
  controller->onClose();
  time->runPending();
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("resetBacktestSession")});
}

// ---- Poll and listeners ---------------------------------------------------------------------

TEST_F(BluePrintsDebugControllerTest, ThePollSchedulesAChartSyncOnlyWhenTheRuntimeBarMoved) {
  runTo(40);
  ASSERT_EQ(controller->chart().candleEndIndex(), 40);

  // Updates the poll alone sees (no revision for this window).
  host.lastStateBlueprintId = QStringLiteral("other");
  time->advance(BluePrintsDebugController::kPollMs);
  EXPECT_EQ(time->pendingCount(), 1u) << "nothing new: only the poll is pending";
  host.states[kBlueprint] = runningState(45);
  time->advance(BluePrintsDebugController::kPollMs);
  EXPECT_EQ(controller->chart().candleEndIndex(), 45);
  host.states[kBlueprint] = Value::map();
  time->advance(BluePrintsDebugController::kPollMs);
  EXPECT_EQ(time->pendingCount(), 1u) << "an empty state: nothing to sync";
}

TEST_F(BluePrintsDebugControllerTest, ARevisionOfAnotherBlueprintDoesNotSyncTheChart) {
  make();
  launch();
  host.states[kBlueprint] = runningState(40);
  host.publishState(QStringLiteral("other"), runningState(10));
  time->advance(50);
  EXPECT_TRUE(controller->chartCandles().empty());
  host.publishState(kBlueprint, runningState(40));
  time->advance(50);
  EXPECT_EQ(controller->chart().candleEndIndex(), 40);
}

TEST_F(BluePrintsDebugControllerTest, AFailingTimerStepIsPrintedOnceAndTheWindowGoesOn) {
  CapturedDiagnostics diagnostics;
  make();
  launch();
  host.sceneFails = true;
  host.publishState(kBlueprint, runningState(40));
  time->advance(50);
  host.publishState(kBlueprint, runningState(41));
  time->advance(50);
  EXPECT_EQ(diagnostics.count(QStringLiteral("scene store gone")), 1);
  host.sceneFails = false;
  host.publishState(kBlueprint, runningState(60));
  time->advance(50);
  EXPECT_EQ(controller->chart().candleEndIndex(), 60) << "the next frame runs";
}

// ---- Chart frames ------------------------------------------------------------------------------

TEST_F(BluePrintsDebugControllerTest, RequestsWithinTheSpacingCollapseIntoOneForcedFrame) {
  runTo(100);
  ASSERT_EQ(controller->chart().candleEndIndex(), 100);
  time->advance(10);
  const int signal = chartSignal();

  host.publishState(kBlueprint, runningState(100));
  time->advance(4);
  host.setDebugRunning(false);  // forced
  host.setDebugRunning(true);
  time->advance(4);
  host.publishState(kBlueprint, runningState(100));
  time->advance(30);
  EXPECT_EQ(chartSignal(), signal) << "50 ms from the end of the previous frame";
  time->advance(50);
  EXPECT_EQ(chartSignal(), signal + 1) << "one frame, forced at the unchanged bar";
}

TEST_F(BluePrintsDebugControllerTest, WhileFollowingTheSceneIsRebuiltEvery180MsOrTenBars) {
  runTo(200);
  const qint64 synced = sceneRevision();
  ASSERT_GT(synced, 0);
  time->advance(100);  // 100 ms after the scene sync
  host.publishState(kBlueprint, runningState(205));
  time->runPending();
  ASSERT_EQ(controller->chart().candleEndIndex(), 205);
  EXPECT_EQ(sceneRevision(), synced) << "5 bars within 180 ms";
  host.publishState(kBlueprint, runningState(210));
  time->advance(50);
  EXPECT_EQ(sceneRevision(), synced + 1) << "10 bars";
}

TEST_F(BluePrintsDebugControllerTest, TheChartAreaSignalComesEvery140MsOrEightBars) {
  runTo(100);
  const struct {
    qint64 bar;
    int bumps;  // since the first frame
  } steps[] = {{102, 0}, {104, 0}, {106, 1}, {114, 2}, {115, 2}, {116, 2}, {117, 3}};
  const int first = chartSignal();
  for (const auto& step : steps) {
    host.publishState(kBlueprint, runningState(step.bar));
    time->advance(50);
    EXPECT_EQ(chartSignal() - first, step.bumps) << step.bar;
  }
}

TEST_F(BluePrintsDebugControllerTest, ABuildWithoutCandlesWhileRunningAppliesOneFrame) {
  make();
  launch();
  host.states[kBlueprint] = runningState(20);  // no revision: the chart lags
  const int signal = chartSignal();
  controller->ensureChartFrameAppliedFromBuild(0, false);
  EXPECT_EQ(time->pendingCount(), 1u) << "not running: nothing";
  controller->ensureChartFrameAppliedFromBuild(0, true);
  controller->ensureChartFrameAppliedFromBuild(0, true);
  time->runPending();
  EXPECT_EQ(controller->chartCandles().size(), 21u);
  EXPECT_EQ(chartSignal(), signal + 1);
  controller->ensureChartFrameAppliedFromBuild(21, true);
  EXPECT_EQ(time->pendingCount(), 1u) << "in step: nothing";
}

TEST_F(BluePrintsDebugControllerTest, KeepsTheNewest7200Candles) {
  runTo(7999, 8000);
  ASSERT_EQ(controller->chartCandles().size(), 7200u);
  EXPECT_EQ(controller->chart().candleStartIndex(), 800);
  EXPECT_EQ(controller->chartCandles().front().timestamp, test::kDebugT0 + 800 * test::kDebugBarMs);
}

TEST_F(BluePrintsDebugControllerTest, PrintsEachChartFailureOnceInARow) {
  const QString empty = QStringLiteral("应用图表帧失败-runtimeState为空");
  CapturedDiagnostics diagnostics;
  make();
  time->runPending();  // the ready step: forced, empty state
  host.setDebugRunning(true);  // forced again: the same line
  time->advance(50);
  EXPECT_EQ(diagnostics.count(empty), 1);
  host.publishState(kBlueprint, Value::map());  // unforced: another line
  time->advance(50);
  host.setDebugRunning(false);
  time->advance(50);
  EXPECT_EQ(diagnostics.count(empty), 3);
  EXPECT_EQ(diagnostics.count(QStringLiteral("force=false")), 1);
  EXPECT_TRUE(diagnostics.lines().front().startsWith(QStringLiteral("[BluePrintsDebug][bp][instance=")));

  host.setDebugRunning(true);  // the chart follows the runtime bar
  time->advance(50);

  const struct {
    Value state;
    QString line;
  } failures[] = {
      {Value::object({{QStringLiteral("backtest.index"), Value(qint64(3))}}),
       QStringLiteral("图表数据同步失败-primarySymbol为空")},
      {test::debugSeriesState(50, 30, 10), QStringLiteral("图表数据同步失败-endIndex小于startIndex")},
      {Value::object({{QStringLiteral("backtest.primarySymbol"), QStringLiteral("BTCUSDT")},
                      {QStringLiteral("backtest.index"), Value(qint64(4))}}),
       QStringLiteral("图表数据同步失败-time或close为空")},
  };
  for (const auto& f : failures) {
    diagnostics.clear();
    host.publishState(kBlueprint, f.state);
    time->advance(50);
    EXPECT_EQ(diagnostics.count(f.line), 1) << f.line.toStdString();
  }
  host.publishState(kBlueprint, runningState(40));
  time->advance(50);
  ASSERT_FALSE(controller->chartCandles().empty());
  EXPECT_EQ(diagnostics.lines().size(), 1) << "successes are not printed";
}

}  // namespace
}  // namespace kw
