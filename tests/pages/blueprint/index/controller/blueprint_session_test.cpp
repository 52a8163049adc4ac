#include "blueprint_app/services/backtest/blueprint_backtest_replay_service.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_test_support.h"
#include "foundation/json_reader.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "support/scoped_locale.h"

namespace kw {
namespace {

const QString kBp = QStringLiteral("bp");
const QString kScene = QStringLiteral("chart.visual.scene");

Value J(const char* text) {
  json::ParseResult parsed = json::parse(QByteArrayView(text));
  EXPECT_TRUE(parsed.ok()) << parsed.error.toStdString() << " in " << text;
  return parsed.value;
}

class BlueprintSessionTest : public test::BlueprintControllerFixture {
 protected:
  void SetUp() override {
    test::BlueprintControllerFixture::SetUp();
    make();
    controller->updates().subscribe([this](const QSet<QString>& ids) { updated += ids; }, watch);
  }
  void TearDown() override {
    watch.release();
    test::BlueprintControllerFixture::TearDown();
  }

  std::vector<QString> logLines() const {
    std::vector<QString> lines;
    for (const BlueprintLogRecord& r : controller->logRecords().items()) lines.push_back(r.level + ' ' + r.message);
    return lines;
  }
  bool viewsUpdated() const {
    return updated.contains(BlueprintController::kBottomPanel) && updated.contains(BlueprintController::kCanvas) &&
           updated.contains(BlueprintController::kProperty);
  }

  test::ScopedLocale english{kLocaleEnUs};
  QSet<QString> updated;
  Lifetime watch;
};

TEST_F(BlueprintSessionTest, MergeWritesKeysCopiesTheSceneAndMergesPatches) {
  Value delta = J(R"({"backtest.index":4,"chart.visual.scene":{"layers":[{"id":"L","nodes":[]}]}})");
  controller->mergeBacktestRuntimeState(kBp, delta);
  delta.member(kScene).member(QStringLiteral("layers")).element(0).insert(QStringLiteral("z"), 1);

  const Value state = controller->mergeBacktestRuntimeState(
      kBp, J(R"({"backtest.index":5,"chart.visual.scene.patch":{"layers":[{"id":"L","nodes":[{"id":"n"}]}]}})"));
  EXPECT_EQ(state, J(R"({"backtest.index":5,"chart.visual.scene":{"layers":[{"id":"L","nodes":[{"id":"n"}]}]}})"))
      << state.debugString().toStdString();
  EXPECT_EQ(controller->runtimeStateViewForBlueprint(kBp), state);

  // A patch with no scene stored starts one.
  const Value other = controller->mergeBacktestRuntimeState(
      QStringLiteral("other"), J(R"({"chart.visual.scene.patch":{"layers":[{"id":"A"}]}})"));
  EXPECT_EQ(other, J(R"({"chart.visual.scene":{"layers":[{"id":"A","nodes":[]}]}})"))
      << other.debugString().toStdString();
}

struct Candle {
  double open, high, low, close;
  qint64 time;
};

struct CandleCase {
  const char* name;
  const char* state;  // stored for kBp; null: nothing stored
  std::vector<Candle> expected;
};

class BlueprintCandleTest : public BlueprintSessionTest, public ::testing::WithParamInterface<CandleCase> {};

TEST_P(BlueprintCandleTest, BuildsTheReplayCandles) {
  const CandleCase& c = GetParam();
  if (c.state) controller->runtimeStateByBlueprintId()[kBp] = J(c.state);
  std::vector<KLineEntity> expected;
  for (const Candle& e : c.expected) expected.push_back(KLineEntity{e.open, e.high, e.low, e.close, 0, e.time});
  EXPECT_EQ(controller->backtestChartCandlesFor(kBp), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Blueprint, BlueprintCandleTest,
    ::testing::Values(
        CandleCase{
            "ShortestSeriesAndClampedIndex",
            R"({"backtest.primarySymbol":"S","backtest.time.S":[0,1,2,3,4,5,6,7,8,9],
                       "backtest.close.S":[10,11,12,13,14,15,16,17],"backtest.startIndex":3,"backtest.index":20})",
            {{13, 13, 13, 13, 3}, {14, 14, 14, 14, 4}, {15, 15, 15, 15, 5}, {16, 16, 16, 16, 6}, {17, 17, 17, 17, 7}}},
        CandleCase{"IndexBeforeStartGivesOne",
                   R"({"backtest.primarySymbol":"S","backtest.time.S":[0,1,2,3],"backtest.close.S":[5,6,7,8],
                       "backtest.startIndex":2,"backtest.index":1})",
                   {{7, 7, 7, 7, 2}}},
        CandleCase{"OpensWithoutHighsOrLows",
                   R"({"backtest.primarySymbol":" S ","backtest.time.S":["100",200],"backtest.open.S":[4,6],
                       "backtest.series.S":[5,5]})",
                   {{4, 5, 4, 5, 100}, {6, 6, 5, 5, 200}}},
        CandleCase{"AllSeries",
                   R"({"backtest.primarySymbol":"S","backtest.time.S":[1,2,3],"backtest.open.S":[1,2],
                       "backtest.high.S":[9,9,9],"backtest.low.S":[0,0,0],"backtest.close.S":[3,4,5],
                       "backtest.startIndex":-4})",
                   {{1, 9, 0, 3, 1}, {2, 9, 0, 4, 2}}},
        CandleCase{"CloseKeyWinsOverSeries",
                   R"({"backtest.primarySymbol":"S","backtest.time.S":[1],"backtest.close.S":"x",
                       "backtest.series.S":[5]})",
                   {}},
        CandleCase{"NoSymbol", R"({"backtest.time.S":[1],"backtest.close.S":[5]})", {}},
        CandleCase{"NoTimes", R"({"backtest.primarySymbol":"S","backtest.close.S":[5]})", {}},
        CandleCase{"NoState", nullptr, {}}),
    [](const ::testing::TestParamInfo<CandleCase>& info) { return std::string(info.param.name); });

TEST_F(BlueprintSessionTest, ViewsOfAnEmptyOrMissingState) {
  controller->runtimeStateByBlueprintId()[kBp] = Value::map();
  for (const QString& id : {kBp, QStringLiteral("missing")}) {
    EXPECT_EQ(controller->runtimeStateViewForBlueprint(id), Value::map());
    EXPECT_EQ(controller->backtestChartSymbolFor(id), QString());
    EXPECT_EQ(controller->chartVisualSceneFor(id), Value::map());
    EXPECT_TRUE(controller->backtestDebugFramesViewFor(id).empty());
  }
  controller->runtimeStateByBlueprintId()[kBp] =
      J(R"({"backtest.primarySymbol":"  BTCUSDT ","chart.visual.scene":[1]})");
  EXPECT_EQ(controller->backtestChartSymbolFor(kBp), QStringLiteral("BTCUSDT"));
  EXPECT_EQ(controller->chartVisualSceneFor(kBp), Value::map());
  controller->runtimeStateByBlueprintId()[kBp].insert(kScene, J(R"({"layers":[]})"));
  EXPECT_EQ(controller->chartVisualSceneFor(kBp), J(R"({"layers":[]})"));
  controller->backtestDebugFramesByBlueprintId()[kBp].push_back(BlueprintBacktestDebugFrame{});
  EXPECT_EQ(controller->backtestDebugFramesViewFor(kBp).size(), 1u);
}

TEST_F(BlueprintSessionTest, ResetClearsTheActiveBlueprintsSession) {
  controller->runtimeStateByBlueprintId()[kBp] = J(R"({"backtest.index":3})");
  controller->backtestDebugFramesByBlueprintId()[kBp].push_back(BlueprintBacktestDebugFrame{});
  controller->orderRecords().append(BlueprintOrderRecord{});
  controller->backtestSummary().set(BlueprintBacktestSummary{1, 2, 3, 4, 5});

  controller->resetBacktestSession();  // no active document: nothing happens
  EXPECT_EQ(controller->runtimeStateViewForBlueprint(kBp), J(R"({"backtest.index":3})"));
  EXPECT_EQ(controller->backtestRuntimeStateRevision().current(), 0);
  EXPECT_TRUE(updated.isEmpty());

  controller->workspaceService().replaceAll({BlueprintDocument::create({.id = kBp, .name = QStringLiteral("B")})}, {});
  controller->state().activeBlueprintId.set(kBp);
  QString idSeenByRevision;
  controller->backtestRuntimeStateRevision().changes(
      [&](const int&) { idSeenByRevision = controller->backtestRuntimeStateBlueprintId().current(); }, watch);
  controller->resetBacktestSession();

  EXPECT_EQ(controller->runtimeStateByBlueprintId()[kBp], Value::map());
  EXPECT_TRUE(controller->backtestDebugFramesViewFor(kBp).empty());
  EXPECT_EQ(controller->orderRecords().size(), 0u);
  EXPECT_EQ(controller->backtestSummary().current(), BlueprintBacktestSummary{});
  EXPECT_EQ(controller->backtestRuntimeStateRevision().current(), 1);
  EXPECT_EQ(idSeenByRevision, kBp);
  EXPECT_TRUE(viewsUpdated());
}

TEST_F(BlueprintSessionTest, PauseKeepsTheTextAndResumeRestoresIt) {
  controller->backtestProgressText().set(QStringLiteral("Visualizing replay... 3/10 (30%)"));
  controller->pauseBacktestReplayRuntime();  // no replay running: nothing
  controller->resumeBacktestReplayRuntime();
  EXPECT_FALSE(controller->isBacktestPaused().current());
  EXPECT_EQ(controller->backtestProgressText().current(), QStringLiteral("Visualizing replay... 3/10 (30%)"));
  EXPECT_TRUE(updated.isEmpty());

  controller->isBacktestRunning().set(true);
  controller->resumeBacktestReplayRuntime();  // not paused: nothing
  EXPECT_TRUE(updated.isEmpty());
  controller->pauseBacktestReplayRuntime();
  EXPECT_TRUE(controller->isBacktestPaused().current());
  EXPECT_EQ(controller->backtestProgressText().current(), QStringLiteral("Replay paused"));
  EXPECT_TRUE(viewsUpdated());

  controller->resumeBacktestReplayRuntime();
  EXPECT_FALSE(controller->isBacktestPaused().current());
  EXPECT_EQ(controller->backtestProgressText().current(), QStringLiteral("Visualizing replay... 3/10 (30%)"));

  // Resumed with no kept text, the generic label shows.
  controller->backtestProgressText().set(QStringLiteral("  "));
  controller->pauseBacktestReplayRuntime();
  controller->resumeBacktestReplayRuntime();
  EXPECT_EQ(controller->backtestProgressText().current(), QStringLiteral("Visualizing replay..."));
}

TEST_F(BlueprintSessionTest, StopWithAPausedReplayClearsThePauseAndTheKeptText) {
  controller->isBacktestRunning().set(true);
  controller->backtestProgressText().set(QStringLiteral("Visualizing replay... 3/10 (30%)"));
  controller->pauseBacktestReplayRuntime();
  updated.clear();

  test::awaitSync(controller->stopToolbarExecution());
  EXPECT_FALSE(controller->isBacktestPaused().current());
  EXPECT_EQ(controller->backtestProgressText().current(), QStringLiteral("Stopping backtest..."));
  EXPECT_EQ(logLines(),
            std::vector<QString>{QStringLiteral("INFO Received stop backtest request, terminating replay...")});
  EXPECT_TRUE(viewsUpdated());

  // The text kept at the pause is gone: a later resume shows the generic label.
  controller->isBacktestPaused().set(true);
  controller->resumeBacktestReplayRuntime();
  EXPECT_EQ(controller->backtestProgressText().current(), QStringLiteral("Visualizing replay..."));
}

// Both stops cancel the worker's replay: its caller fails at once.
TEST_F(BlueprintSessionTest, StopsCancelTheRunningReplay) {
  const runtime::CompiledBlueprintPtr plan = test::replayTemplatePlan("tpl_demo_grid_trading");
  for (const bool debug : {false, true}) {
    auto replay =
        controller->backtestWorker().runReplay(test::replayRequest(plan, BacktestCandleGenerator::generate(50, 7)));
    (debug ? controller->isDebugReplayRunning() : controller->isBacktestRunning()).set(true);
    test::awaitSync(debug ? controller->stopDebugReplay() : controller->stopToolbarExecution());
    EXPECT_THROW(test::awaitSync(std::move(replay)), BlueprintBacktestCancelledException) << debug;
    EXPECT_FALSE(controller->backtestWorker().isRunning());
    (debug ? controller->isDebugReplayRunning() : controller->isBacktestRunning()).set(false);
  }
}

TEST_F(BlueprintSessionTest, StopsWithNothingRunningOnlyLog) {
  controller->backtestProgressText().set(QStringLiteral("done"));
  controller->debugProgressText().set(QStringLiteral("done"));
  test::awaitSync(controller->stopToolbarExecution());
  test::awaitSync(controller->stopDebugReplay());
  EXPECT_EQ(logLines(), (std::vector<QString>{QStringLiteral("INFO There is no debug replay task to stop"),
                                              QStringLiteral("INFO There is no running task to stop")}));
  EXPECT_EQ(controller->backtestProgressText().current(), QStringLiteral("done"));
  EXPECT_EQ(controller->debugProgressText().current(), QStringLiteral("done"));
  EXPECT_TRUE(updated.isEmpty());
}

TEST_F(BlueprintSessionTest, StopDebugReplayWhileRunning) {
  controller->isDebugReplayRunning().set(true);
  test::awaitSync(controller->stopDebugReplay());
  EXPECT_EQ(controller->debugProgressText().current(), QStringLiteral("Stopping debug replay..."));
  EXPECT_EQ(logLines(),
            std::vector<QString>{QStringLiteral("INFO Received stop debug replay request, terminating replay...")});
  EXPECT_EQ(controller->runtimeSession().snapshot().status, BlueprintRuntimeSessionStatus::idle);
  EXPECT_TRUE(viewsUpdated());
}

}  // namespace
}  // namespace kw
