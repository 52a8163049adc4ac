// The replay run end to end: the real worker thread over candles from the
// loopback Binance, the flags and running messages while it runs, the log
// it writes, stops, refusals, and what it leaves behind.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_service.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "common/i18n/translation.h"
#include "foundation/json_reader.h"
#include "pages/blueprint/index/controller/blueprint_controller_fixture.h"
#include "support/binance/market_fixture.h"
#include "support/scoped_locale.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

using test::BinanceMarket;

constexpr qint64 kDay = 86'400'000;
constexpr qint64 kNewestDay = 1'699'920'000'000;
// Thirty days before the newest candle: a short backtest of 31 bars.
constexpr qint64 kRangeStart = kNewestDay - 30 * kDay;

Value json(const char* text) {
  const json::ParseResult parsed = json::parse(QByteArray(text));
  EXPECT_TRUE(parsed.ok()) << parsed.error.toStdString() << " in " << text;
  return parsed.value;
}

class BlueprintReplayRunTest : public test::BlueprintControllerFixture {
 protected:
  void SetUp() override {
    BlueprintControllerFixture::SetUp();
    market.start();
    market.binance.setKlines(BinanceMarket::UsdtFutures, "BTCUSDT", "1d",
                             test::sawToothCandles(kNewestDay, 700, 100, kDay));
  }
  void TearDown() override {
    BlueprintControllerFixture::TearDown();
    market.stop();
  }

  // The built-in template as the active blueprint, replayed on daily
  // futures candles.
  BlueprintController& openTemplate(const char* templateId, const char* templateVersion = nullptr) {
    const auto& builtIns = BlueprintTemplateLibrary::builtIns();
    const auto found = std::find_if(builtIns.begin(), builtIns.end(),
                                    [&](const BlueprintTemplate& t) { return t.id == QLatin1String(templateId); });
    EXPECT_NE(found, builtIns.end());
    const BlueprintDocumentPtr built = found->build();
    Value metadata = built->metadata().shallowCopy();
    metadata.insert(QStringLiteral("execution"), json(R"({"interval":"1d","marketType":"futures"})"));
    metadata.insert(QStringLiteral("interval"), Value("1d"));
    metadata.insert(QStringLiteral("marketType"), Value("futures"));
    if (templateVersion) metadata.insert(QStringLiteral("templateVersion"), json(templateVersion));
    document = built->copyWith({.metadata = metadata});
    return openDocuments({document});
  }

  QStringList logsOldestFirst() const {
    QStringList out;
    for (const BlueprintLogRecord& record : controller->logRecords().items()) out.prepend(record.message);
    return out;
  }
  // True when every line starts one of the log lines, in this order.
  static ::testing::AssertionResult inOrder(const QStringList& logs, const QStringList& prefixes) {
    qsizetype at = 0;
    for (const QString& prefix : prefixes) {
      while (at < logs.size() && !logs[at].startsWith(prefix)) ++at;
      if (at == logs.size()) return ::testing::AssertionFailure() << "missing in order: " << prefix.toStdString();
      ++at;
    }
    return ::testing::AssertionSuccess();
  }
  // A repeated INFO text is written twice and summed up once, with its total.
  static void expectRepeatsFolded(const QStringList& logs) {
    const QString collapsed = tr(QStringLiteral("blueprint_repeat_collapsed_times_log"),
                                 {{QStringLiteral("message"), QStringLiteral("@@")},
                                  {QStringLiteral("count"), QStringLiteral("@@")}});
    int summaries = 0;
    for (const QString& line : logs) {
      const QString head = collapsed.section(QStringLiteral("@@"), 1, 1);
      if (!line.contains(head)) continue;
      ++summaries;
      const QString message = line.left(line.indexOf(head));
      const int count = line.mid(line.indexOf(head) + head.size()).section(QLatin1Char(' '), 0, 0).toInt();
      EXPECT_GT(count, 2) << line.toStdString();
      EXPECT_EQ(logs.count(message), 2) << line.toStdString();
    }
    EXPECT_GT(summaries, 0) << logs.join('\n').toStdString();
  }
  static QString stageLine(const char* key, const char* stageKey) {
    return tr(QString::fromLatin1(key), {{QStringLiteral("stage"), tr(QString::fromLatin1(stageKey))}});
  }

  test::ScopedLocale locale{kLocaleEnUs};
  test::BinanceMarketStack market;
  BlueprintDocumentPtr document;
};

TEST(BlueprintReplayBatchingTest, BarsAReportAndTheWaitByRunKind) {
  struct Case {
    qint64 bars;
    bool debugReplay;
    bool debugTrace;
    qint64 chunk;
    qint64 delay;
  };
  const std::vector<Case> cases{
      {400, false, false, 1, 18},  {401, false, false, 2, 16},  {2000, false, false, 2, 16},
      {8000, false, false, 5, 12}, {24000, false, false, 10, 10}, {24001, false, false, 20, 8},
      {400, true, true, 4, 0},     {401, true, false, 8, 0},      {8000, true, true, 16, 0},
      {24000, true, false, 24, 0}, {30000, true, true, 32, 0},    {30000, false, true, 1, 14},
  };
  for (const Case& c : cases) {
    const auto batching = BlueprintController::replayProgressBatching(c.bars, c.debugReplay, c.debugTrace);
    EXPECT_EQ(batching.chunkBars, c.chunk) << c.bars << " " << c.debugReplay << c.debugTrace;
    EXPECT_EQ(batching.frameDelayMs, c.delay) << c.bars << " " << c.debugReplay << c.debugTrace;
  }
}

TEST(BlueprintReplayBatchingTest, TruthOfStateValues) {
  const std::vector<std::pair<Value, bool>> cases{
      {Value(true), true},  {Value(false), false}, {Value(2), true},       {Value(0.0), false},
      {Value(" TRUE "), true}, {Value("1"), true},  {Value("yes"), false}, {Value(), false},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(BlueprintController::toBool(value), expected);
}

TEST(BlueprintReplayBatchingTest, FingerprintFollowsTheGraphNotItsOrder) {
  const auto node = [](const char* id) { return BlueprintNodeInstance::create(id, "flow.on_bar", {}, {}, {}); };
  const BlueprintConnection wire{.id = "c", .fromNodeId = "a", .fromPortKey = "out", .toNodeId = "b", .toPortKey = "in"};
  const auto one = BlueprintDocument::create({.id = "d", .nodes = {node("a"), node("b")}, .connections = {wire}});
  const auto swapped = BlueprintDocument::create({.id = "e", .nodes = {node("b"), node("a")}, .connections = {wire}});
  const auto fewer = BlueprintDocument::create({.id = "f", .nodes = {node("a"), node("b")}});
  const QString print = BlueprintController::buildBlueprintGraphFingerprint(*one);
  EXPECT_TRUE(print.startsWith(QStringLiteral("nodes=2,connections=1,nodeHash="))) << print.toStdString();
  EXPECT_EQ(print, BlueprintController::buildBlueprintGraphFingerprint(*swapped));
  EXPECT_NE(print, BlueprintController::buildBlueprintGraphFingerprint(*fewer));
}

TEST_F(BlueprintReplayRunTest, ABacktestRunsInTheWorkerAndLeavesItsRecordsAndSummary) {
  openTemplate("tpl_demo_grid_trading");
  auto run = controller->runBacktestReplay({}, kRangeStart, kNewestDay);
  // Held at the candle fetch: flagged, the message still a key.
  EXPECT_TRUE(controller->isBacktestRunning().current());
  EXPECT_FALSE(controller->isDebugReplayRunning().current());
  EXPECT_EQ(controller->backtestProgressText().current(), QStringLiteral("preparing_historical_data"));

  // A second start of either kind is refused, named by what runs.
  test::awaitSync(controller->runBacktestReplay({}, 0, 0, {.debugReplay = true, .debugTrace = true}));
  EXPECT_EQ(lastLog(), stageLine("blueprint_running_task_retry_later_log", "blueprint_backtest_stage_label"));
  EXPECT_EQ(lastLogLevel(), QStringLiteral("WARN"));

  test::awaitSync(std::move(run));
  EXPECT_FALSE(controller->isBacktestRunning().current());
  EXPECT_TRUE(controller->backtestProgressText().current().isEmpty());
  EXPECT_FALSE(controller->backtestWorker().isRunning());

  const QString name = document->name();
  const QStringList logs = logsOldestFirst();
  EXPECT_TRUE(inOrder(
      logs, {tr(QStringLiteral("blueprint_stage_start_summary_log"),
                {{QStringLiteral("action"), tr(QStringLiteral("blueprint_start_backtest_log"))},
                 {QStringLiteral("name"), name},
                 {QStringLiteral("templateId"), QStringLiteral("tpl_demo_grid_trading")},
                 {QStringLiteral("templateVersion"),
                  QString::number(*BlueprintTemplateLibrary::builtInVersionOf(QStringLiteral("tpl_demo_grid_trading")))},
                 {QStringLiteral("dataSource"), QStringLiteral("Binance")},
                 {QStringLiteral("bars"), QStringLiteral("365")},
                 {QStringLiteral("interval"), QStringLiteral("1d")},
                 {QStringLiteral("marketType"), QStringLiteral("futures")},
                 {QStringLiteral("symbol"), tr(QStringLiteral("blueprint_auto_symbol_label"))},
                 {QStringLiteral("rangeText"),
                  tr(QStringLiteral("blueprint_stage_start_range_text"),
                     {{QStringLiteral("start"), QString::number(kRangeStart)},
                      {QStringLiteral("end"), QString::number(kNewestDay)}})}}),
             tr(QStringLiteral("blueprint_compile_completed_elapsed_log"),
                {{QStringLiteral("stage"), tr(QStringLiteral("blueprint_backtest_stage_label"))},
                 {QStringLiteral("elapsed"), QStringLiteral("0")}}),
             tr(QStringLiteral("blueprint_data_ready_stats_log"),
                {{QStringLiteral("stage"), tr(QStringLiteral("blueprint_backtest_stage_label"))},
                 {QStringLiteral("symbolCount"), QStringLiteral("1")},
                 {QStringLiteral("cacheHitCount"), QStringLiteral("0")},
                 {QStringLiteral("networkFetchCount"), QStringLiteral("1")},
                 {QStringLiteral("elapsed"), QStringLiteral("0")}}),
             tr(QStringLiteral("blueprint_replay_completed_stats_log"),
                {{QStringLiteral("stage"), tr(QStringLiteral("blueprint_replay_stage_label"))},
                 {QStringLiteral("bars"), QStringLiteral("31")},
                 {QStringLiteral("elapsed"), QStringLiteral("0")},
                 {QStringLiteral("speed"), QStringLiteral("31.0")}}),
             tr(QStringLiteral("blueprint_backtest_total_elapsed_stats_log"),
                {{QStringLiteral("stage"), tr(QStringLiteral("blueprint_backtest_stage_label"))},
                 {QStringLiteral("elapsed"), QStringLiteral("0")},
                 {QStringLiteral("orderCount"), QString::number(controller->orderRecords().size())},
                 {QStringLiteral("tradeCount"),
                  QString::number(controller->backtestSummary().current().closedTradeCount)}})}))
      << logs.join('\n').toStdString();
  // The same template graph as the library's: only the fingerprint line.
  EXPECT_TRUE(std::none_of(logs.begin(), logs.end(), [](const QString& line) {
    return line == tr(QStringLiteral("blueprint_graph_differs_builtin_hint_log"));
  }));

  const Value state = controller->runtimeStateViewForBlueprint(document->id());
  EXPECT_EQ(state.value(QStringLiteral("backtest.index")), Value(qint64(state.value("backtest.startIndex").toInt() + 30)));
  EXPECT_FALSE(controller->orderRecords().empty());
  EXPECT_NE(controller->backtestSummary().current(), BlueprintBacktestSummary{});
  EXPECT_TRUE(controller->backtestDebugFramesViewFor(document->id()).empty());
}

TEST_F(BlueprintReplayRunTest, ATracedDebugReplayRecordsFramesAndItsOwnLabels) {
  openTemplate("tpl_demo_grid_trading", "1");
  auto run = controller->runBacktestReplay(QStringLiteral("BTCUSDT"), kRangeStart, kNewestDay,
                                           {.debugReplay = true, .debugTrace = true});
  EXPECT_TRUE(controller->isDebugReplayRunning().current());
  EXPECT_FALSE(controller->isBacktestRunning().current());
  EXPECT_EQ(controller->debugProgressText().current(), QStringLiteral("preparing_historical_data"));
  test::awaitSync(std::move(run));

  EXPECT_FALSE(controller->isDebugReplayRunning().current());
  EXPECT_TRUE(controller->debugProgressText().current().isEmpty());
  EXPECT_FALSE(controller->backtestDebugFramesViewFor(document->id()).empty());
  const QStringList logs = logsOldestFirst();
  expectRepeatsFolded(logs);
  const qint64 latest = *BlueprintTemplateLibrary::builtInVersionOf(QStringLiteral("tpl_demo_grid_trading"));
  EXPECT_TRUE(inOrder(logs, {tr(QStringLiteral("blueprint_legacy_template_snapshot_hint_log"),
                                {{QStringLiteral("templateId"), QStringLiteral("tpl_demo_grid_trading")},
                                 {QStringLiteral("currentVersion"), QStringLiteral("1")},
                                 {QStringLiteral("latestVersion"), QString::number(latest)}}),
                             tr(QStringLiteral("blueprint_stage_start_summary_log"),
                                {{QStringLiteral("action"), tr(QStringLiteral("blueprint_start_debug_replay_log"))}})
                                 .section(QLatin1Char('@'), 0, 0),
                             stageLine("blueprint_compile_completed_elapsed_log", "blueprint_debug_replay_stage_label")
                                 .section(QLatin1Char('@'), 0, 0),
                             tr(QStringLiteral("blueprint_replay_completed_stats_log"),
                                {{QStringLiteral("stage"), tr(QStringLiteral("blueprint_debug_replay_stage_label"))}})
                                 .section(QLatin1Char('@'), 0, 0),
                             tr(QStringLiteral("blueprint_backtest_total_elapsed_stats_log"),
                                {{QStringLiteral("stage"), tr(QStringLiteral("blueprint_debug_stage_label"))}})
                                 .section(QLatin1Char('@'), 0, 0)}))
      << logs.join('\n').toStdString();
}

TEST_F(BlueprintReplayRunTest, AStopDuringPreparationEndsTheRunBeforeTheWorker) {
  openTemplate("tpl_demo_grid_trading");
  auto run = controller->runBacktestReplay({}, kRangeStart, kNewestDay);
  test::awaitSync(controller->stopToolbarExecution());
  test::awaitSync(std::move(run));

  EXPECT_EQ(lastLog(), stageLine("blueprint_stage_manually_stopped_log", "blueprint_backtest_stage_label"));
  EXPECT_FALSE(controller->isBacktestRunning().current());
  EXPECT_FALSE(controller->isBacktestPaused().current());
  EXPECT_TRUE(controller->backtestProgressText().current().isEmpty());
  // The worker never started: no seed was stored and nothing replayed.
  EXPECT_EQ(controller->runtimeStateViewForBlueprint(document->id()).size(), 0);
  const QStringList logs = logsOldestFirst();
  EXPECT_FALSE(inOrder(logs, {stageLine("blueprint_data_ready_stats_log", "blueprint_backtest_stage_label").section(QLatin1Char('@'), 0, 0)}));
}

TEST_F(BlueprintReplayRunTest, AStopWhilePausedLeavesNeitherPauseNorItsSavedLine) {
  openTemplate("tpl_demo_grid_trading");
  auto run = controller->runBacktestReplay({}, kRangeStart, kNewestDay);
  controller->pauseBacktestReplayRuntime();
  EXPECT_TRUE(controller->isBacktestPaused().current());
  EXPECT_EQ(controller->backtestProgressText().current(), tr(QStringLiteral("replay_paused_label")));
  test::awaitSync(controller->stopToolbarExecution());
  test::awaitSync(std::move(run));

  EXPECT_EQ(lastLog(), stageLine("blueprint_stage_manually_stopped_log", "blueprint_backtest_stage_label"));
  EXPECT_FALSE(controller->isBacktestPaused().current());
  EXPECT_FALSE(controller->isBacktestRunning().current());
  EXPECT_TRUE(controller->backtestProgressText().current().isEmpty());
  // Resuming after the end finds nothing to put back.
  controller->resumeBacktestReplayRuntime();
  EXPECT_TRUE(controller->backtestProgressText().current().isEmpty());
}

TEST_F(BlueprintReplayRunTest, AnEditWhileTheCandlesLoadEndsTheRunQuietly) {
  openTemplate("tpl_demo_grid_trading");
  auto run = controller->runBacktestReplay({}, kRangeStart, kNewestDay);
  controller->replaceDocument(document->copyWith({.name = QStringLiteral("Edited")}));
  test::awaitSync(std::move(run));

  // The preparation's own lines, then nothing of the run.
  const QStringList logs = logsOldestFirst();
  EXPECT_FALSE(inOrder(logs, {stageLine("blueprint_data_ready_stats_log", "blueprint_backtest_stage_label").section(QLatin1Char('@'), 0, 0)}));
  EXPECT_FALSE(inOrder(logs, {stageLine("blueprint_stage_manually_stopped_log", "blueprint_backtest_stage_label")}));
  EXPECT_NE(lastLogLevel(), QStringLiteral("ERROR"));
  EXPECT_FALSE(controller->isBacktestRunning().current());
  EXPECT_TRUE(controller->backtestProgressText().current().isEmpty());
  EXPECT_EQ(controller->runtimeStateViewForBlueprint(document->id()).size(), 0);
}

TEST_F(BlueprintReplayRunTest, NoCandlesFailsWithTheUserText) {
  openTemplate("tpl_demo_grid_trading");
  try {
    test::awaitSync(controller->runBacktestReplay(QStringLiteral("NOPEUSDT"), 0, 0));
    ADD_FAILURE() << "no failure";
  } catch (const BlueprintReplayDataUnavailableException& error) {
    EXPECT_EQ(error.text(), tr(QStringLiteral("blueprint_backtest_data_insufficient")));
  }
  EXPECT_EQ(lastLog(), stageLine("blueprint_data_prepare_failed_history_klines_log", "blueprint_backtest_stage_label"));
  EXPECT_EQ(lastLogLevel(), QStringLiteral("ERROR"));
  EXPECT_FALSE(controller->isBacktestRunning().current());
}

TEST_F(BlueprintReplayRunTest, EveryBuiltInTemplateReplaysToItsEndWithRecordsAndSummaryOfItsState) {
  for (const BlueprintTemplate& entry : BlueprintTemplateLibrary::builtIns()) {
    SCOPED_TRACE(entry.id.toStdString());
    openTemplate(entry.id.toLatin1().constData());
    test::awaitSync(controller->runBacktestReplay({}, kRangeStart, kNewestDay));
    EXPECT_FALSE(controller->isBacktestRunning().current());
    EXPECT_TRUE(controller->backtestProgressText().current().isEmpty());

    const Value state = controller->runtimeStateViewForBlueprint(document->id());
    const auto stat = [&](const char* key) { return state.value(QString::fromLatin1(key)).toDouble(); };
    EXPECT_EQ(state.value(QStringLiteral("backtest.index")).toInt(), state.value("backtest.startIndex").toInt() + 30);
    const BlueprintBacktestSummary summary = controller->backtestSummary().current();
    EXPECT_EQ(summary.closedTradeCount, std::llround(stat("stats.winTrades") + stat("stats.lossTrades")));
    EXPECT_DOUBLE_EQ(summary.totalFees, stat("stats.totalFees"));
    EXPECT_DOUBLE_EQ(summary.maxDrawdownPct, stat("stats.maxDrawdownPct"));

    // Each fill is one record with its fee share; futures fills say so.
    double fees = 0;
    for (const BlueprintOrderRecord& record : controller->orderRecords().items()) {
      fees += record.fee;
      EXPECT_EQ(record.marketType, QStringLiteral("futures"));
      if (record.closeTimeMs >= 1) {
        EXPECT_GE(record.closeTimeMs, record.openTimeMs);
      }
    }
    EXPECT_NEAR(fees, summary.totalFees, 1e-6);
    const QStringList logs = logsOldestFirst();
    EXPECT_EQ(logs.contains(stageLine("blueprint_stage_completed_no_orders_log", "blueprint_backtest_stage_label")),
              controller->orderRecords().empty());
    EXPECT_TRUE(inOrder(logs, {tr(QStringLiteral("blueprint_backtest_total_elapsed_stats_log"),
                                  {{QStringLiteral("stage"), tr(QStringLiteral("blueprint_backtest_stage_label"))},
                                   {QStringLiteral("elapsed"), QStringLiteral("0")},
                                   {QStringLiteral("orderCount"), QString::number(controller->orderRecords().size())},
                                   {QStringLiteral("tradeCount"), QString::number(summary.closedTradeCount)}})}));
    controller->logRecords().clear();
  }
}

TEST_F(BlueprintReplayRunTest, ARepeatedRangeComesFromMemoryAndAfterARestartFromDisk) {
  const auto fileWorkInline = [this] {
    auto o = options();
    o.fileOffload = heldOffload();
    return o;
  };
  make(fileWorkInline());
  const auto fetches = [this] { return market.binance.http().requestsTo(QStringLiteral("/fapi/v1/klines")).size(); };
  const auto dataReady = [](int cacheHits, int networkFetches) {
    return tr(QStringLiteral("blueprint_data_ready_stats_log"),
              {{QStringLiteral("stage"), tr(QStringLiteral("blueprint_backtest_stage_label"))},
               {QStringLiteral("symbolCount"), QStringLiteral("1")},
               {QStringLiteral("cacheHitCount"), QString::number(cacheHits)},
               {QStringLiteral("networkFetchCount"), QString::number(networkFetches)},
               {QStringLiteral("elapsed"), QStringLiteral("0")}});
  };
  struct Outcome {
    BlueprintBacktestSummary summary;
    std::vector<BlueprintOrderRecord> records;
  };
  const auto run = [&] {
    controller->logRecords().clear();
    test::awaitSync(controller->runBacktestReplay({}, kRangeStart, kNewestDay));
    const auto& records = controller->orderRecords().items();
    return Outcome{controller->backtestSummary().current(), {records.begin(), records.end()}};
  };

  openTemplate("tpl_demo_grid_trading");
  const Outcome fetched = run();
  EXPECT_TRUE(logsOldestFirst().contains(dataReady(0, 1)));
  const qsizetype pagesAsked = fetches();
  EXPECT_GT(pagesAsked, 0);
  EXPECT_FALSE(fetched.records.empty());

  // Manual time stands: the entry is fresh, and a range is served as cached.
  const Outcome fromMemory = run();
  EXPECT_TRUE(logsOldestFirst().contains(dataReady(1, 0))) << logsOldestFirst().join('\n').toStdString();
  EXPECT_EQ(fetches(), pagesAsked);
  EXPECT_EQ(fromMemory.summary, fetched.summary);
  EXPECT_EQ(fromMemory.records, fetched.records);

  controller->onClose();
  controller.reset();
  make(fileWorkInline());
  openTemplate("tpl_demo_grid_trading");
  const Outcome fromDisk = run();
  EXPECT_TRUE(logsOldestFirst().contains(dataReady(1, 0))) << logsOldestFirst().join('\n').toStdString();
  EXPECT_EQ(fetches(), pagesAsked);
  EXPECT_EQ(fromDisk.summary, fetched.summary);
  EXPECT_EQ(fromDisk.records, fetched.records);
}

// A pause reaches the worker between bars, so reports already sent arrive
// while it holds: here the first one, paused in the middle of its handling.
TEST_F(BlueprintReplayRunTest, ReportsArrivingWhilePausedAreAppliedAndTheRunResumes) {
  openTemplate("tpl_demo_grid_trading");
  const QString visualizing = tr(QStringLiteral("blueprint_visualizing_replay"));
  Lifetime watch;
  bool paused = false;
  bool resumed = false;
  controller->backtestRuntimeStateRevision().changes(
      [&](int) {
        // The seed is stored before the worker starts, under the earlier message.
        if (paused || controller->backtestProgressText().current() != visualizing) return;
        paused = true;
        controller->pauseBacktestReplayRuntime();
        QMetaObject::invokeMethod(
            qApp,
            [&] {
              EXPECT_TRUE(controller->isBacktestRunning().current());
              EXPECT_TRUE(controller->isBacktestPaused().current());
              EXPECT_EQ(controller->backtestProgressText().current(), tr(QStringLiteral("replay_paused_label")));
              const Value state = controller->runtimeStateViewForBlueprint(document->id());
              const qint64 processed =
                  state.value(QStringLiteral("backtest.index")).toInt() - state.value("backtest.startIndex").toInt() + 1;
              EXPECT_GE(processed, 1);
              controller->resumeBacktestReplayRuntime();
              resumed = true;
              // The line of the last report applied while paused.
              EXPECT_EQ(controller->backtestProgressText().current(),
                        tr(QStringLiteral("blueprint_visualizing_replay_progress"),
                           {{QStringLiteral("processed"), QString::number(processed)},
                            {QStringLiteral("total"), QStringLiteral("31")},
                            {QStringLiteral("percent"), QString::number(double(processed) / 31.0 * 100.0, 'f', 1)}}));
            },
            Qt::QueuedConnection);
      },
      watch);
  test::awaitSync(controller->runBacktestReplay({}, kRangeStart, kNewestDay));
  watch.release();

  EXPECT_TRUE(paused && resumed);
  EXPECT_FALSE(controller->isBacktestRunning().current());
  EXPECT_FALSE(controller->isBacktestPaused().current());
  const Value state = controller->runtimeStateViewForBlueprint(document->id());
  EXPECT_EQ(state.value(QStringLiteral("backtest.index")).toInt(), state.value("backtest.startIndex").toInt() + 30);
  EXPECT_FALSE(controller->orderRecords().empty());
  EXPECT_NE(lastLogLevel(), QStringLiteral("ERROR"));
}

// Binance answers a rate-limited candle page with nothing: without a cached
// series the run reports its data missing; with a stale one it replays that.
TEST_F(BlueprintReplayRunTest, RateLimitedCandlePagesFallBackToTheCacheOrFailTheRun) {
  auto o = options();
  o.fileOffload = heldOffload();
  make(std::move(o));
  openTemplate("tpl_demo_grid_trading");
  const QString path = QStringLiteral("/fapi/v1/klines");
  const auto fetches = [&] { return market.binance.http().requestsTo(path).size(); };
  // Ends two days after the newest candle, as a launch ending today can: a
  // cached series past its freshness is topped up first.
  const qint64 end = kNewestDay + 2 * kDay;

  const auto refuseEveryPage = [&](bool refuse) {
    market.binance.failNext(path, test::BinanceImitation::tooManyRequests(), refuse ? 1000 : 0);
  };
  refuseEveryPage(true);
  try {
    test::awaitSync(controller->runBacktestReplay({}, kRangeStart, end));
    ADD_FAILURE() << "no failure";
  } catch (const BlueprintReplayDataUnavailableException& error) {
    EXPECT_EQ(error.text(), tr(QStringLiteral("blueprint_backtest_data_insufficient")));
  }
  EXPECT_EQ(lastLog(), stageLine("blueprint_data_prepare_failed_history_klines_log", "blueprint_backtest_stage_label"));
  EXPECT_GE(fetches(), 1);
  EXPECT_FALSE(controller->isBacktestRunning().current());

  refuseEveryPage(false);
  test::awaitSync(controller->runBacktestReplay({}, kRangeStart, end));
  const BlueprintBacktestSummary fetched = controller->backtestSummary().current();
  const qsizetype afterFetch = fetches();
  EXPECT_GT(afterFetch, 1);

  market.time->advance(11 * 60'000);  // the clock of the market stack
  controller->logRecords().clear();
  refuseEveryPage(true);
  test::awaitSync(controller->runBacktestReplay({}, kRangeStart, end));
  const QStringList logs = logsOldestFirst();
  EXPECT_GT(fetches(), afterFetch);
  // Every way of topping the series up was refused, then the stale entry served.
  EXPECT_TRUE(logs.contains(tr(QStringLiteral("blueprint_data_use_cache_fallback_log"),
                               {{QStringLiteral("dataSource"), QStringLiteral("Binance")},
                                {QStringLiteral("symbol"), QStringLiteral("BTCUSDT")},
                                {QStringLiteral("interval"), QStringLiteral("1d")},
                                {QStringLiteral("bars"), QStringLiteral("351")}})))
      << logs.join('\n').toStdString();
  EXPECT_TRUE(logs.contains(tr(QStringLiteral("blueprint_data_ready_stats_log"),
                               {{QStringLiteral("stage"), tr(QStringLiteral("blueprint_backtest_stage_label"))},
                                {QStringLiteral("symbolCount"), QStringLiteral("1")},
                                {QStringLiteral("cacheHitCount"), QStringLiteral("1")},
                                {QStringLiteral("networkFetchCount"), QStringLiteral("0")},
                                {QStringLiteral("elapsed"), QStringLiteral("0")}})))
      << logs.join('\n').toStdString();
  EXPECT_EQ(controller->backtestSummary().current(), fetched);
  EXPECT_NE(lastLogLevel(), QStringLiteral("ERROR"));
}

TEST_F(BlueprintReplayRunTest, WithoutAnActiveBlueprintNothingStarts) {
  make();
  controller->state().activeBlueprintId.set(QString());
  test::awaitSync(controller->runBacktestReplay({}, 0, 0));
  EXPECT_TRUE(inOrder(logsOldestFirst(),
                      {stageLine("blueprint_no_active_cannot_start_stage_log", "blueprint_backtest_stage_label")}));
  EXPECT_FALSE(controller->isBacktestRunning().current());
}

}  // namespace
}  // namespace kw
