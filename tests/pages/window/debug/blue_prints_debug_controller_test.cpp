// The debug window's controller over a stand-in editor on manual time: its
// run settings, launch, pause, resume and stop, its poll and listeners, its
// chart frames and its clean-up when it closes.
#include "pages/window/debug/controller/blue_prints_debug_controller.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "pages/blueprint/index/blueprint_backtest_data.h"
#include "pages/window/backtest/fake_strategy_run_host.h"
#include "pages/window/debug/debug_frames_fixture.h"
#include "support/recorded_alerts.h"
#include "windowing/windowing_test_support.h"

#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kw {
namespace {

const QString kBlueprint = QStringLiteral("bp");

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

class BluePrintsDebugControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppAlertDialog::installPresenter(alerts);
    host.documents[kBlueprint] = BlueprintDocument::create({.id = kBlueprint, .name = QStringLiteral("Plan")});
  }
  void TearDown() override {
    if (controller && !controller->isClosed()) controller->onClose();
    time->advance(1000);
    controller.reset();
    AppAlertDialog::installPresenter(nullptr);
  }

  BluePrintsDebugController& make(BluePrintsDebugControllerArgs args = defaultArgs()) {
    if (controller && !controller->isClosed()) controller->onClose();
    controller = std::make_unique<BluePrintsDebugController>(std::move(args), host);
    controller->onInit();
    controller->setWindowContext(&window);
    return *controller;
  }
  static BluePrintsDebugControllerArgs defaultArgs() {
    return {.blueprintId = kBlueprint,
            .blueprintName = QStringLiteral("Plan"),
            .symbol = QStringLiteral(" btcusdt "),
            .marketType = QStringLiteral("futures"),
            .contractMode = QStringLiteral("USDT"),
            .interval = QStringLiteral("1m"),
            .startTimeMs = 1000,
            .endTimeMs = 3000,
            .initialCapital = 1000,
            .margin = 500,
            .leverage = 5};
  }

  // Starts a launch that runs until the test releases the replay, and lets
  // the ready step and the first chart sync run.
  void launch() {
    spawn(controller->startDebugReplay());
    time->runPending();
  }
  int chartSignal() const { return controller->chartUiSignal().current(); }
  qint64 sceneRevision() { return controller->visualController().revision(); }

  ScopedManualTime time;
  SceneFailingHost host;
  std::shared_ptr<test::RecordedAlerts> alerts = std::make_shared<test::RecordedAlerts>();
  QObject window;
  std::unique_ptr<BluePrintsDebugController> controller;
};

// ---- Run settings -------------------------------------------------------------------

TEST_F(BluePrintsDebugControllerTest, SeedsTheRunSettingsFromTheWindowArguments) {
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
    BluePrintsDebugControllerArgs args = defaultArgs();
    args.initialCapital = c.capital;
    args.margin = c.margin;
    args.leverage = c.leverage;
    args.interval = c.interval;
    BluePrintsDebugController& ctl = make(args);
    EXPECT_EQ(ctl.effectiveInitialCapital(), c.capital);
    EXPECT_EQ(ctl.effectiveMargin(), c.wantMargin);
    EXPECT_EQ(ctl.effectiveLeverage(), c.wantLeverage);
    EXPECT_EQ(ctl.effectiveInterval(), c.wantInterval);
    EXPECT_EQ(ctl.effectiveSymbol(), QStringLiteral("BTCUSDT"));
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
  BluePrintsDebugController& ctl = make();
  ctl.setMarketType(QStringLiteral("SPOT"));
  EXPECT_EQ(ctl.effectiveMarketType(), QStringLiteral("spot"));
  EXPECT_EQ(ctl.selectedContractMode().current(), QString());
  ctl.setMarketType(QStringLiteral("CONTRACT"));
  EXPECT_TRUE(ctl.isFuturesMarket());
  EXPECT_EQ(ctl.selectedContractMode().current(), QStringLiteral("USDT"));
  ctl.selectedContractMode().set(QStringLiteral("COIN"));
  ctl.setMarketType(QStringLiteral("futures"));
  EXPECT_EQ(ctl.selectedContractMode().current(), QStringLiteral("COIN")) << "the same market changes nothing";

  const struct {
    std::optional<qint64> start, end;
    qint64 wantStart, wantEnd;
  } ranges[] = {{2000, std::nullopt, 1000, 2000}, {std::nullopt, 200, 200, 500}, {2000, 2500, 2000, 2500}};
  for (const auto& r : ranges) {
    ctl.setDateRange(500, 1000);
    ctl.setDateRange(r.start, r.end);
    EXPECT_EQ(ctl.effectiveStartTimeMs(), r.wantStart);
    EXPECT_EQ(ctl.effectiveEndTimeMs(), r.wantEnd);
  }

  ctl.setFeePercent(0);
  ctl.setLeverage(0);
  ctl.setMargin(-5);
  ctl.setInitialCapital(0);
  ctl.setSymbol(QStringLiteral("  "));
  EXPECT_EQ(ctl.effectiveFeePercent(), 0) << "a zero fee is accepted";
  EXPECT_EQ(ctl.effectiveLeverage(), 5);
  EXPECT_EQ(ctl.effectiveMargin(), 500);
  EXPECT_EQ(ctl.effectiveInitialCapital(), 1000);
  EXPECT_EQ(ctl.effectiveSymbol(), QStringLiteral("BTCUSDT"));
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
    want << c.settings << QStringLiteral("setExecutionInterval:1m")
         << QStringLiteral("setExecutionInitialCapitalFromRaw:1000") << QStringLiteral("setExecutionMarginFromRaw:500")
         << QStringLiteral("setExecutionLeverageFromRaw:5") << QStringLiteral("setExecutionFeePercentFromRaw:0.02")
         << QStringLiteral("runBacktestReplay:BTCUSDT:1000:3000");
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

TEST_F(BluePrintsDebugControllerTest, ALaunchForABlueprintGoneFromTheWorkspaceIsRefused) {
  host.documents.clear();
  make();
  launch();
  EXPECT_TRUE(host.calls.isEmpty()) << "nothing written into the active blueprint, no replay";
  EXPECT_FALSE(controller->isStartingReplay().current());
  ASSERT_EQ(alerts->shown.size(), 1u);
  EXPECT_EQ(alerts->shown[0].alert.type, AppAlertType::warning);
  EXPECT_EQ(alerts->shown[0].alert.message, tr(QStringLiteral("blueprint_trade_mount_blueprint_missing")));
  EXPECT_EQ(alerts->shown[0].context, &window);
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

TEST_F(BluePrintsDebugControllerTest, NothingStartsWhileAnotherReplayRuns) {
  const struct {
    bool backtest, debug;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    host.setBacktestRunning(c.backtest);
    host.setDebugRunning(c.debug);
    make();
    EXPECT_FALSE(controller->canStartReplay());
    launch();
    controller->requestAutoStart();
    time->runPending();
    EXPECT_TRUE(host.replays.empty());
    EXPECT_FALSE(controller->isStartingReplay().current());
  }
}

// ---- Pause, resume, stop, toggle ------------------------------------------------------------

TEST_F(BluePrintsDebugControllerTest, PauseResumeAndStopReachTheEditor) {
  make();
  launch();
  host.publishState(kBlueprint, runningState(40));
  time->advance(50);
  host.calls.clear();

  controller->pauseDebugReplay();
  controller->pauseDebugReplay();
  EXPECT_TRUE(controller->isPaused().current());
  EXPECT_TRUE(controller->isRunningPaused());
  EXPECT_FALSE(controller->followRuntimeBar().current());
  EXPECT_FALSE(controller->chart().followsLatest());

  controller->resumeDebugReplay();
  controller->resumeDebugReplay();
  EXPECT_FALSE(controller->isPaused().current());
  EXPECT_TRUE(controller->followRuntimeBar().current());
  EXPECT_TRUE(controller->chart().followsLatest());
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

TEST_F(BluePrintsDebugControllerTest, AutoStartRunsOnceAfterTheNextFrame) {
  make();
  controller->requestAutoStart();
  controller->requestAutoStart();
  EXPECT_TRUE(host.replays.empty());
  time->runPending();
  EXPECT_EQ(host.replays.size(), 1u);
  host.releaseReplay();
  controller->requestAutoStart();
  time->runPending();
  EXPECT_EQ(host.replays.size(), 1u) << "a second request is ignored";
}

// ---- Closing -------------------------------------------------------------------------------

TEST_F(BluePrintsDebugControllerTest, ClosingStopsARunningDebugReplayAfterTheFrame) {
  make();
  launch();
  host.publishState(kBlueprint, runningState(40));
  time->advance(50);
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
  make();
  launch();
  host.publishState(kBlueprint, runningState(40));
  time->advance(50);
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
  make();
  launch();
  host.publishState(kBlueprint, runningState(100));
  time->advance(50);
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
  make();
  launch();
  host.publishState(kBlueprint, runningState(200));
  time->advance(50);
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
  make();
  launch();
  host.publishState(kBlueprint, runningState(100));
  time->advance(50);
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
  make();
  launch();
  host.publishState(kBlueprint, runningState(7999, 8000));
  time->advance(50);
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
      {Value::object({{QStringLiteral("backtest.primarySymbol"), QStringLiteral("BTCUSDT")},
                      {QStringLiteral("backtest.index"), Value(qint64(4))}}),
       QStringLiteral("图表数据同步失败-time或close为空")},
      {test::debugSeriesState(50, 30, 10), QStringLiteral("图表数据同步失败-endIndex小于startIndex")},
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

// ---- The clean-up of the last run window, with the window manager ------------------------

namespace kw {
namespace {

class BluePrintsDebugControllerCleanUpTest : public windowing_test::WindowingTest {
 protected:
  void SetUp() override {
    WindowingTest::SetUp();
    manager->syncPlatformViews(engine.viewMetrics());
    find<AppWindowSceneFactory>().registerSceneBuilder(
        AppWindowSceneType::backtest,
        [](QWidget* parent, const AppWindowEntry&) -> QWidget* { return new QWidget(parent); });
  }
  void TearDown() override {
    advance(1000);
    WindowingTest::TearDown();
  }
  void closeController() {
    BluePrintsDebugController controller(
        BluePrintsDebugControllerArgs{.blueprintId = kBlueprint, .symbol = QStringLiteral("BTCUSDT")}, host);
    controller.onInit();
    controller.onClose();
  }
  int resets() const { return static_cast<int>(host.calls.count(QStringLiteral("resetBacktestSession"))); }

  test::FakeStrategyRunHost host;
};

TEST_F(BluePrintsDebugControllerCleanUpTest, TheLastRunWindowResetsTheSessionAfter60Ms) {
  closeController();
  advance(59);
  EXPECT_EQ(resets(), 0);
  advance(1);
  EXPECT_EQ(resets(), 1);

  auto opening = manager->openWindow(AppWindowOpenRequest(AppWindowSceneType::backtest, QStringLiteral("Backtest")));
  drive(opening);
  ASSERT_TRUE(opening.isReady());
  closeController();
  advance(600);
  EXPECT_EQ(resets(), 1) << "a backtest window is still open";
}

}  // namespace
}  // namespace kw
