// The replay service with its real worker thread: reports arrive on the UI
// loop in order, pause, resume and cancel act before the next bar, a second
// start is refused, a failing step reports its error, and every template
// ends as the same bars stepped in-process.
#include "blueprint_app/services/backtest/blueprint_backtest_replay_service.h"

#include "blueprint_app/services/backtest/blueprint_backtest_scene_compaction.h"
#include "blueprint_backtest_replay_test_support.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"
#include "support/await_sync.h"
#include "support/event_turns.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace kw::test {
namespace {

using testing::pumpUntil;

class BacktestReplayServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plan_ = replayTemplatePlan("tpl_demo_grid_trading"); }
  static void TearDownTestSuite() { plan_.reset(); }

  BlueprintBacktestReplayRequest request(size_t bars) const {
    return replayRequest(plan_, BacktestCandleGenerator::generate(bars, 7));
  }
  QCoro::Task<BlueprintBacktestReplayResponse> start(BlueprintBacktestReplayRequest r) {
    return service_.runReplay(std::move(r), [this](const BlueprintBacktestReplayProgress& p) {
      processed_.push_back(p.processedBars);
    });
  }

  static inline runtime::CompiledBlueprintPtr plan_;
  ReplayBarGate gate_;
  BlueprintBacktestReplayService service_{gate_.probe()};
  std::vector<qint64> processed_;
};

TEST_F(BacktestReplayServiceTest, ReportsEveryChunkInOrderAndAnswersWithTheFinalDelta) {
  auto r = request(12);
  r.progressChunkBars = 5;
  const auto response = awaitSync(start(r));
  EXPECT_EQ(processed_, (std::vector<qint64>{5, 10, 12}));
  EXPECT_TRUE(response.results.empty());  // the last bar always reports
  EXPECT_EQ(response.finalRuntimeState.value(QStringLiteral("backtest.index")), Value(qint64{11}));
  EXPECT_FALSE(response.finalRuntimeState.contains(QStringLiteral("stats.equityBase")));
  EXPECT_FALSE(service_.isRunning());
}

TEST_F(BacktestReplayServiceTest, PauseHoldsTheNextBarUntilResume) {
  gate_.holdAt(2);
  auto task = start(request(6));
  ASSERT_TRUE(gate_.waitUntilHeld(2));
  service_.pauseReplay();
  service_.pauseReplay();  // a second pause sends nothing new
  gate_.release();
  ASSERT_TRUE(gate_.waitUntilPaused(2));
  ASSERT_TRUE(pumpUntil([&] { return processed_.size() == 2; }));
  EXPECT_EQ(processed_.back(), 2);  // bar 2 has not run
  service_.resumeReplay();
  awaitSync(std::move(task));
  EXPECT_EQ(processed_, (std::vector<qint64>{1, 2, 3, 4, 5, 6}));
}

TEST_F(BacktestReplayServiceTest, PauseWithoutReplayControlDoesNotReachTheWorker) {
  auto r = request(4);
  r.enableReplayControl = false;
  gate_.holdAt(1);
  auto task = start(r);
  ASSERT_TRUE(gate_.waitUntilHeld(1));
  service_.pauseReplay();
  gate_.release();
  awaitSync(std::move(task));
  EXPECT_EQ(processed_.size(), 4u);
  EXPECT_EQ(gate_.pausedAt(), ReplayBarGate::kNone);
}

TEST_F(BacktestReplayServiceTest, PauseRequestedBeforeTheStartIsSentWhenTheWorkerRuns) {
  service_.pauseReplay();
  gate_.holdAt(0);
  auto task = start(request(3));
  ASSERT_TRUE(gate_.waitUntilHeld(0));
  gate_.release();
  ASSERT_TRUE(gate_.waitUntilPaused(0));
  service_.resumeReplay();
  awaitSync(std::move(task));
  EXPECT_EQ(processed_.size(), 3u);
}

TEST_F(BacktestReplayServiceTest, CancelFailsTheCallerAtOnceAndDropsWhatTheWorkerStillSends) {
  gate_.holdAt(3);
  auto task = start(request(8));
  ASSERT_TRUE(gate_.waitUntilHeld(3));
  ASSERT_TRUE(pumpUntil([&] { return processed_.size() == 3; }));
  service_.cancelReplay();
  EXPECT_FALSE(service_.isRunning());
  EXPECT_THROW(awaitSync(std::move(task)), BlueprintBacktestCancelledException);
  gate_.release();
  service_.onClose();  // joins the worker
  testing::pumpEvents();
  EXPECT_EQ(processed_, (std::vector<qint64>{1, 2, 3}));
}

TEST_F(BacktestReplayServiceTest, CancelWhileIdleOnlyForgetsTheQueuedPause) {
  service_.pauseReplay();
  service_.cancelReplay();
  awaitSync(start(request(3)));
  EXPECT_EQ(processed_.size(), 3u);
  EXPECT_EQ(gate_.pausedAt(), ReplayBarGate::kNone);
}

TEST_F(BacktestReplayServiceTest, SecondStartIsRefusedWhileOneRuns) {
  gate_.holdAt(1);
  auto first = start(request(3));
  ASSERT_TRUE(gate_.waitUntilHeld(1));
  try {
    awaitSync(start(request(3)));
    ADD_FAILURE() << "a second replay started";
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), tr(QStringLiteral("blueprint_backtest_replay_already_running")));
  }
  gate_.release();
  awaitSync(std::move(first));
  EXPECT_EQ(processed_, (std::vector<qint64>{1, 2, 3}));
  awaitSync(start(request(2)));  // free again once it ended
}

// The worker steps the bar times the caller gave, from the start asked for:
// a part of the timeline from its middle ends as those very bars stepped
// in-process.
TEST_F(BacktestReplayServiceTest, ReplaysThePartOfTheTimelineAskedFor) {
  auto r = request(40);
  r.startIndex = 15;
  r.replayBars = 20;
  r.progressChunkBars = 7;
  Value received = Value::map();
  auto response = awaitSync(service_.runReplay(r, [&](const BlueprintBacktestReplayProgress& p) {
    processed_.push_back(p.processedBars);
    backtest_scene::mergeReplayRuntimeStateDelta(received, p.runtimeStateDelta);
  }));
  backtest_scene::mergeReplayRuntimeStateDelta(received, response.finalRuntimeState);
  const Value expected = stepInProcess(r);

  EXPECT_EQ(processed_, (std::vector<qint64>{7, 14, 20}));
  EXPECT_EQ(received.value(QStringLiteral("backtest.index")), Value(qint64{34}));
  EXPECT_EQ(received.value(QStringLiteral("stats.equity")), expected.value(QStringLiteral("stats.equity")));
  const Value scene = expected.value(runtime::keys::chartVisualScene);
  ASSERT_TRUE(scene.isMap());
  EXPECT_EQ(received.value(runtime::keys::chartVisualScene), backtest_scene::compactChartSceneForProgress(scene));
}

TEST_F(BacktestReplayServiceTest, FailingStepReportsItsErrorAndFreesTheService) {
  auto r = request(3);
  r.startIndex = -1;
  try {
    awaitSync(start(r));
    ADD_FAILURE() << "the replay did not fail";
  } catch (const Error& e) {
    EXPECT_TRUE(e.text().contains(QStringLiteral("start index -1"))) << e.text().toStdString();
  }
  EXPECT_FALSE(service_.isRunning());
  awaitSync(start(request(2)));
}

// A report's text with the traces' timings, which no two runs share, left out.
std::string reportText(const Value& json) {
  static const QRegularExpression timing(QStringLiteral(R"("elapsedUs":-?\d+)"));
  return QString::fromUtf8(json::write(json)).replace(timing, QStringLiteral(R"("elapsedUs":0)")).toStdString();
}

// The worker used to read the request back from its JSON; the copy it is
// handed now must replay exactly as that read did, whichever options are set.
TEST_F(BacktestReplayServiceTest, ReplaysAsTheRequestReadBackFromItsJson) {
  const auto texts = [](const auto& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(reportText(record.toJson()));
    return out;
  };
  const std::pair<const char*, std::function<void(BlueprintBacktestReplayRequest&)>> cases[] = {
      {"as made", [](BlueprintBacktestReplayRequest&) {}},
      {"quiet, no control",
       [](BlueprintBacktestReplayRequest& r) {
         r.emitProgress = false;
         r.enableReplayControl = false;
       }},
      {"part, chunks, trace, locale",
       [](BlueprintBacktestReplayRequest& r) {
         r.startIndex = 3;
         r.replayBars = 11;
         r.progressChunkBars = 4;
         r.enableDebugTrace = true;
         r.locale = kLocaleZhCn;
         r.fallbackLocale = kLocaleEnUs;
       }},
  };
  for (const auto& [name, tweak] : cases) {
    BlueprintBacktestReplayRequest r = request(20);
    r.runtimeSeed.insert("seed.extra", Value::object({{"list", Value(ValueList{Value(1), Value(2.0)})}}));
    tweak(r);

    BlueprintBacktestReplayRequest read = BlueprintBacktestReplayRequest::fromJson(r.toJson());
    std::vector<BlueprintBacktestReplayProgress> handed;
    auto task = service_.runReplay(r, [&](const BlueprintBacktestReplayProgress& p) { handed.push_back(p); });
    // The caller writes into what it still shares with the worker's copy
    // (a candle series, a nested list, the seed itself) once that is handed
    // over; neither side's writes may reach the other.
    QString seriesKey;
    for (const auto& [key, item] : r.runtimeSeed.asMap()) {
      if (item.isRealSeries() && seriesKey.isEmpty()) seriesKey = key;
    }
    ASSERT_FALSE(seriesKey.isEmpty()) << name;
    r.runtimeSeed.member(seriesKey).mutableRealSeries()[0] += 1.0;
    r.runtimeSeed.member("seed.extra").member("list").element(0) = Value(5);
    r.runtimeSeed.insert("seed.written", true);
    const std::string callerWrote = reportText(r.toJson());
    const auto response = awaitSync(std::move(task));
    EXPECT_EQ(reportText(r.toJson()), callerWrote) << name;

    std::vector<BlueprintBacktestReplayProgress> readReports;
    std::optional<BlueprintBacktestReplayResponse> readResponse;
    {
      const Translations& all = Translations::instance();
      ThreadTranslationsScope scope(r.locale.value_or(all.locale().value_or(kLocaleEnUs)),
                                    r.fallbackLocale ? r.fallbackLocale : all.fallbackLocale());
      BlueprintBacktestReplayControl control;
      readResponse = BlueprintBacktestReplayWorker::run(
          read, control, [&](BlueprintBacktestReplayProgress p) { readReports.push_back(std::move(p)); });
    }
    ASSERT_TRUE(readResponse) << name;
    EXPECT_EQ(texts(handed), texts(readReports)) << name;
    EXPECT_EQ(reportText(response.toJson()), reportText(readResponse->toJson())) << name;
    EXPECT_EQ(reportText(response.finalRuntimeState), reportText(readResponse->finalRuntimeState)) << name;
  }
}

TEST_F(BacktestReplayServiceTest, FormatsAWorkerFailure) {
  EXPECT_EQ(BlueprintBacktestReplayService::formatReplayIsolateError(Value(ValueList{Value("boom"), Value("stack")})),
            QStringLiteral("boom"));
  EXPECT_EQ(BlueprintBacktestReplayService::controlTargetText(BlueprintBacktestReplayService::ReplayControlTarget::paused),
            QStringLiteral("_ReplayControlTarget.paused"));
}

TEST(BacktestReplayTextsTest, AWorkerReadsTheLocaleItWasGivenWhateverTheProcessUses) {
  QString workerText;
  std::thread worker([&] {
    ThreadTranslationsScope scope(kLocaleZhCn, kLocaleEnUs);
    workerText = tr(QStringLiteral("blueprint_backtest_replay_worker_exited"));
  });
  worker.join();
  EXPECT_EQ(workerText, QStringLiteral("回测进程异常退出"));
  EXPECT_EQ(&Translations::current(), &Translations::instance());  // the scope ended with its thread
}

// --- reports handed over in batches ---

// Reports made faster than the hand-over interval reach the receiver
// together: the same reports in the same order as one by one, whatever
// the run does (paused and resumed, liquidated, traced).
struct HandOverCase {
  const char* name;
  const char* templateId;
  qint64 bars;
  qint64 chunk;
  bool trace;
  bool pause;       // paused at the first report, resumed once it waits
  bool liquidates;  // stops at a liquidation before its last bar
};
void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

const HandOverCase kHandOverCases[] = {
    {"PausedAndResumed", "tpl_demo_grid_trading", 300, 3, false, true, false},
    {"Liquidated", "tpl_demo_martingale", 2000, 20, false, false, true},
    {"TracedDebugReplay", "tpl_breakout_trading", 150, 1, true, true, false},
};

struct ReceivedReports {
  std::vector<std::string> reports;
  std::string response;
  qint64 pausedAt = ReplayBarGate::kNone;
};

ReceivedReports replayHandingOverEvery(std::chrono::milliseconds handOver, const BlueprintBacktestReplayRequest& r,
                                       bool pause) {
  ReplayBarGate gate;
  BlueprintBacktestReplayProbe probe = gate.probe();
  probe.beforeBar = nullptr;  // a probe holding bars hands over before each one
  // The worker builds its second report only once the first one's reader
  // has asked for the pause: left to run, a loaded machine let it reach the
  // end before the reader saw anything.
  std::promise<void> pauseAsked;
  if (pause) {
    probe.beforeReport = [asked = pauseAsked.get_future().share(), reports = 0]() mutable {
      if (++reports == 2) asked.wait_for(ReplayBarGate::kBound);
    };
  }
  BlueprintBacktestReplayService service(probe, handOver);
  ReceivedReports out;
  auto task = service.runReplay(r, [&](const BlueprintBacktestReplayProgress& p) {
    out.reports.push_back(reportText(p.toJson()));
    if (pause && out.reports.size() == 1) {
      service.pauseReplay();
      pauseAsked.set_value();
    }
  });
  if (pause) {
    // The first report always goes at once.
    for (int turn = 0; turn < 100000 && out.reports.empty(); ++turn)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    out.pausedAt = gate.waitUntilPausedAnywhere();
    // Everything made before the paused bar was handed over as it paused.
    EXPECT_TRUE(pumpUntil([&] {
      return out.reports.size() == static_cast<size_t>(out.pausedAt / r.progressChunkBars);
    })) << out.reports.size()
        << " reports before bar " << out.pausedAt;
    service.resumeReplay();
  }
  out.response = reportText(awaitSync(std::move(task)).toJson());
  return out;
}

class BacktestReplayHandOverTest : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(BacktestReplayHandOverTest, BatchesGiveTheReportsOneByOneGives) {
  const HandOverCase& c = GetParam();
  const auto plan = replayTemplatePlan(c.templateId);
  auto r = replayRequest(plan, BacktestCandleGenerator::generate(static_cast<size_t>(c.bars), 2024));
  r.progressChunkBars = c.chunk;
  r.enableDebugTrace = c.trace;
  const ReceivedReports plain = replayHandingOverEvery(std::chrono::milliseconds(0), r, c.pause);
  // An interval no run reaches: everything after the first report waits
  // for a pause or the end.
  const ReceivedReports batched = replayHandingOverEvery(std::chrono::hours(1), r, c.pause);

  ASSERT_GT(plain.reports.size(), 3u);
  EXPECT_EQ(batched.reports.size(), plain.reports.size());
  for (size_t i = 0; i < std::min(batched.reports.size(), plain.reports.size()); ++i)
    EXPECT_EQ(batched.reports[i], plain.reports[i]) << "report " << i;
  EXPECT_EQ(batched.response, plain.response);
  if (c.pause) {
    EXPECT_NE(batched.pausedAt, ReplayBarGate::kNone);
  }
  if (c.trace) {
    EXPECT_NE(plain.reports.back().find("\"nodeTraces\""), std::string::npos);
  }
  const bool liquidated = plain.reports.back().find("\"stats.liquidated\":true") != std::string::npos;
  EXPECT_EQ(liquidated, c.liquidates);
  if (c.liquidates) {
    EXPECT_LT(plain.reports.size(), static_cast<size_t>(c.bars / c.chunk));
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, BacktestReplayHandOverTest, ::testing::ValuesIn(kHandOverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- every template through the worker thread ---

class BacktestReplayTemplateTest : public ::testing::TestWithParam<BuiltInTemplateCase> {};

TEST_P(BacktestReplayTemplateTest, EndsAsTheSameBarsSteppedInProcess) {
  const auto plan = replayTemplatePlan(GetParam().templateId);
  auto r = replayRequest(plan, BacktestCandleGenerator::generate(400, 2024));
  r.progressChunkBars = 7;
  BlueprintBacktestReplayService service;
  Value received = Value::map();
  qint64 reports = 0;
  auto response = awaitSync(service.runReplay(r, [&](const BlueprintBacktestReplayProgress& p) {
    ++reports;
    backtest_scene::mergeReplayRuntimeStateDelta(received, p.runtimeStateDelta);
  }));
  backtest_scene::mergeReplayRuntimeStateDelta(received, response.finalRuntimeState);
  const Value expected = stepInProcess(r);

  EXPECT_EQ(reports, 58);  // 400 / 7 rounded up
  for (const char* key : {"stats.realizedPnl", "stats.unrealizedPnl", "stats.maxDrawdownPct", "stats.totalFees",
                          "stats.winTrades", "stats.lossTrades", "stats.equity", "stats.equityPeak",
                          "stats.marginBalance", "stats.liquidated"})
    EXPECT_EQ(received.value(key), expected.value(key)) << key;
  EXPECT_TRUE(expected.value("stats.equity").isNumber());
  int positionKeys = 0;
  for (const auto& [key, value] : expected.asMap()) {
    if (!key.startsWith(QStringLiteral("position."))) continue;
    ++positionKeys;
    EXPECT_EQ(received.value(key), value) << key.toStdString();
  }
  EXPECT_GT(positionKeys, 0);
  const Value scene = expected.value(runtime::keys::chartVisualScene);
  ASSERT_TRUE(scene.isMap());
  EXPECT_EQ(received.value(runtime::keys::chartVisualScene), backtest_scene::compactChartSceneForProgress(scene));
}

INSTANTIATE_TEST_SUITE_P(BuiltIns, BacktestReplayTemplateTest, ::testing::ValuesIn(kBuiltInTemplateCases));

}  // namespace
}  // namespace kw::test
