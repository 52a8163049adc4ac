// Each built-in template over a seeded year of 15-minute bars (35,040)
// through the replay service, progress and scene patches on at the editor's
// chunk for a year (20 bars, no delay), beside the bare synchronous engine
// stepping the same bars with the same chart nodes in the same run (and
// stopping where a liquidation stops the replay). The bare year runs as the
// replay's worker does: on a thread of its own started for the year, with
// the worker's allocator reserve and translations scope (only its stepping
// is timed).
// - TemplateBacktestReplay: both times and the host overhead
//   (replay / bare - 1), in wall time and in the process's CPU time (the
//   worker's, as the waiting test thread spends none; steadier on a loaded
//   machine). The progress callback only counts, so the time is the
//   worker's and not what a receiver does with the messages.
// - TemplateBacktestReplayMessages: the same year stepped bare on the
//   worker's terms, with the worker's progress message built every 20 bars
//   and handed over as the service does (queued to a receiver on the same
//   thread). Per message the scene payload's bytes (compact JSON) and the
//   time to build and hand it over, median and maximum, apart for the
//   messages sent once a plot has reached its 6,000-point cap (each of
//   those resends the newest 960 points); the year's build time in all,
//   and what the tracker read per message.
// - TemplateBacktestReplayHandled: the editor's controller folding every
//   progress message of one real replay of the year (state and scene patch
//   merged, order records through the reducer, summary, and for a traced
//   debug replay its frames) through the handler the run installs, beside
//   that replay alone: the time added (handled / replay), for a backtest
//   at the year's chunk and for a traced debug replay at its own.
// - TemplateYearAfterTwenty: twenty years of one template through the
//   replay service in one process; the tenth and the twentieth against the
//   first.
#include "bench_application.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_service.h"
#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "blueprint_app/services/backtest/blueprint_backtest_worker_arena.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_editor_rig.h"
#include "common/i18n/translation.h"
#include "foundation/json_writer.h"
#include "support/await_sync.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using kw::Value;
using Clock = std::chrono::steady_clock;

kw::CompiledBlueprint compiledTemplate(size_t index) {
  kw::BlueprintCompilerService compiler(kw::BlueprintNodeCatalog::instance());
  auto result = compiler.compile(kw::BlueprintTemplateLibrary::builtIns().at(index).build());
  if (!result.ok) throw std::runtime_error("a built-in template does not compile");
  return *result.compiled;
}

kw::BlueprintBacktestReplayRequest yearRequest(size_t index) {
  const auto bars = static_cast<size_t>(kw::BacktestCandleGenerator::kYearBars);
  const kw::BacktestCandles candles = kw::BacktestCandleGenerator::generate(bars, 2024);
  kw::BlueprintBacktestReplayRequest request;
  request.compiled = compiledTemplate(index);
  kw::BacktestCandleGenerator::seedState(request.runtimeSeed, QStringLiteral("BTCUSDT"), candles);
  request.timeline = candles.time;
  request.replayBars = static_cast<qint64>(bars);
  request.emitProgress = true;
  request.enableReplayControl = true;
  request.progressChunkBars = 20;
  return request;
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct BareRun {
  double seconds = 0.0;
  double cpuSeconds = 0.0;
  qint64 bars = 0;
  std::uint64_t copies = 0;  // containers copied on write while stepping
};

// `afterBar(bars stepped, state)` runs after each bar's statistics, untimed
// only in the sense that it is the caller's to time.
template <typename AfterBar>
BareRun bareEngine(const kw::BlueprintBacktestReplayRequest& request, AfterBar&& afterBar) {
  kw::runtime::BlueprintBacktestRuntimeGateway gateway;
  kw::SystemClock clock;
  kw::runtime::BlueprintRuntimeService engine(gateway, clock);
  const auto plan = std::make_shared<const kw::CompiledBlueprint>(request.compiled);
  const auto start = Clock::now();
  const double cpuStart = processCpuSeconds();
  const std::uint64_t copiesStart = kw::detail::containerCopies();
  Value state = request.runtimeSeed.shallowCopy();
  kw::backtest_replay::BacktestReplayCursor cursor;
  qint64 i = 0;
  while (i < request.replayBars) {
    state.insert(kw::runtime::keys::backtestIndex, i);
    state = engine.executeBacktestStep(plan, false, std::move(state), request.timeline[static_cast<size_t>(i)])
                .nextRuntimeState;
    kw::backtest_replay::updateRealtimeBacktestStats(state, &cursor);
    ++i;
    afterBar(i, state);
    if (state.value(QStringLiteral("stats.liquidated")) == Value(true)) break;
  }
  benchmark::DoNotOptimize(state);
  return {std::chrono::duration<double>(Clock::now() - start).count(), processCpuSeconds() - cpuStart, i,
          kw::detail::containerCopies() - copiesStart};
}

// The terminal always runs threads beside its UI thread; a process that has
// never started one counts references without atomics (libstdc++ asks
// glibc), which made whichever bare run came first here cheaper than every
// later one. One thread started and joined puts every run on the same terms.
// The terminal also registers its translations as it starts, and the replay
// worker always has its own: without them every text the bare engine looks
// up (order and risk messages) was its key, found at no cost.
void runLikeTheTerminal() {
  static const bool started = [] {
    std::thread([] {}).join();
    kw::Translation::ensureRegistered();
    return true;
  }();
  (void)started;
}

// Runs `run` on the terms the replay's worker runs a year on: a thread
// started for it, the allocator arena the thread is given reserved up front
// as the worker reserves its own, and the process's locale installed for
// the thread. On the main thread the bare year slowed as the process aged
// (what the earlier years left in the main heap: the range year's took
// 864 ms there against 660 on a thread of its own) while the worker's did
// not, so the first template's overhead read largest and the later ones'
// smaller than they were, some below nothing. The thread's start and the
// reserve stay outside the bare time: they are the host's.
template <typename Run>
auto onWorkerTerms(Run&& run) {
  decltype(run()) result{};
  std::thread([&] {
    const kw::BlueprintBacktestWorkerArenaReserve arena;
    const kw::Translations& texts = kw::Translations::instance();
    kw::ThreadTranslationsScope scope(texts.locale().value_or(kw::kLocaleEnUs), texts.fallbackLocale());
    result = run();
  }).join();
  return result;
}

void BM_TemplateBacktestReplay(benchmark::State& state) {
  kw::bench::ensureApplication();
  runLikeTheTerminal();
  const size_t index = static_cast<size_t>(state.range(0));
  const kw::BlueprintBacktestReplayRequest request = yearRequest(index);

  BareRun bare;
  double replay = 0.0;
  double replayCpu = 0.0;
  std::uint64_t replayCopies = 0;
  qint64 messages = 0;
  qint64 replayed = 0;
  for (auto _ : state) {
    bare = onWorkerTerms([&] { return bareEngine(request, [](qint64, const Value&) {}); });
    kw::BlueprintBacktestReplayService service;
    messages = 0;
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    const std::uint64_t copiesStart = kw::detail::containerCopies();
    auto response = kw::test::awaitSync(service.runReplay(request, [&](const kw::BlueprintBacktestReplayProgress& p) {
      ++messages;
      replayed = p.processedBars;
    }));
    replay = std::chrono::duration<double>(Clock::now() - start).count();
    replayCpu = processCpuSeconds() - cpuStart;
    replayCopies = kw::detail::containerCopies() - copiesStart;
    benchmark::DoNotOptimize(response);
  }
  if (replayed != bare.bars) state.SkipWithError("the replay and the bare engine ran different bars");
  state.counters["bars"] = static_cast<double>(bare.bars);
  state.counters["bare_ms"] = bare.seconds * 1e3;
  state.counters["replay_ms"] = replay * 1e3;
  state.counters["host_overhead_pct"] = (replay / bare.seconds - 1.0) * 100.0;
  state.counters["bare_cpu_ms"] = bare.cpuSeconds * 1e3;
  state.counters["replay_cpu_ms"] = replayCpu * 1e3;
  state.counters["host_overhead_cpu_pct"] = (replayCpu / bare.cpuSeconds - 1.0) * 100.0;
  state.counters["messages"] = static_cast<double>(messages);
  // Containers copied on write per bar: what the replay copies beyond the
  // bare year is the engine writing into what the tracker or a report still
  // shares (and the worker's own copies).
  state.counters["bare_copies_per_bar"] = static_cast<double>(bare.copies) / static_cast<double>(bare.bars);
  state.counters["replay_copies_per_bar"] = static_cast<double>(replayCopies) / static_cast<double>(bare.bars);
  state.SetLabel(kw::BlueprintTemplateLibrary::builtIns().at(index).id.toStdString());
}
BENCHMARK(BM_TemplateBacktestReplay)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

// The worker's own copy of a year's request (the bar times aside, which are
// moved): read back from its JSON (1), as the worker once did, or copied
// member by member (0). Both take the values by deepCopy(), which shares
// the seed's candle series under copy-on-write.
void BM_ReplayRequestCopy(benchmark::State& state) {
  kw::bench::ensureApplication();
  runLikeTheTerminal();
  kw::BlueprintBacktestReplayRequest request = yearRequest(static_cast<size_t>(state.range(0)));
  request.timeline = {};
  const bool viaJson = state.range(1) == 1;
  for (auto _ : state) {
    if (viaJson) {
      auto own = kw::BlueprintBacktestReplayRequest::fromJson(request.toJson().deepCopy());
      benchmark::DoNotOptimize(own);
    } else {
      auto own = request.copyForWorker();
      benchmark::DoNotOptimize(own);
    }
  }
}
BENCHMARK(BM_ReplayRequestCopy)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The same host's years one after another in one process: a template's
// year through one replay service twenty times, as the editor's backtests
// follow each other. The tenth and the twentieth against the first tell
// whether anything a run leaves behind (memos, the allocator's free lists)
// makes the next one slower.
void BM_TemplateYearAfterTwenty(benchmark::State& state) {
  kw::bench::ensureApplication();
  runLikeTheTerminal();
  const size_t index = static_cast<size_t>(state.range(0));
  const kw::BlueprintBacktestReplayRequest request = yearRequest(index);
  constexpr int kYears = 20;
  std::vector<double> cpu;
  std::vector<double> wall;
  qint64 replayed = 0;
  for (auto _ : state) {
    cpu.clear();
    wall.clear();
    kw::BlueprintBacktestReplayService service;
    for (int year = 0; year < kYears; ++year) {
      const auto start = Clock::now();
      const double cpuStart = processCpuSeconds();
      auto response = kw::test::awaitSync(service.runReplay(
          request, [&](const kw::BlueprintBacktestReplayProgress& p) { replayed = p.processedBars; }));
      cpu.push_back(processCpuSeconds() - cpuStart);
      wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      benchmark::DoNotOptimize(response);
    }
  }
  state.counters["bars"] = static_cast<double>(replayed);
  state.counters["first_ms"] = wall.front() * 1e3;
  state.counters["tenth_ms"] = wall[9] * 1e3;
  state.counters["twentieth_ms"] = wall.back() * 1e3;
  state.counters["tenth_over_first"] = wall[9] / wall.front();
  state.counters["twentieth_over_first"] = wall.back() / wall.front();
  state.counters["tenth_over_first_cpu"] = cpu[9] / cpu.front();
  state.SetLabel(kw::BlueprintTemplateLibrary::builtIns().at(index).id.toStdString());
}
BENCHMARK(BM_TemplateYearAfterTwenty)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

// Whether a scene payload resends a capped plot: a node patch that empties
// its "points" before appending the newest 960.
bool resendsCappedPoints(const Value& payload) {
  for (const Value& layer : payload.get(QStringLiteral("layers")).asList())
    for (const Value& node : layer.get(QStringLiteral("nodes")).asList())
      for (const Value& key : node.get(QStringLiteral("__replaceLists")).asList())
        if (key == Value(QStringLiteral("points")) && node.value(QStringLiteral("points")).size() == 960) return true;
  return false;
}

struct Spread {
  std::vector<double> values;
  void add(double v) { values.push_back(v); }
  double median() {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
  }
  double max() const { return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()); }
};

void BM_TemplateBacktestReplayMessages(benchmark::State& state) {
  kw::bench::ensureApplication();
  const size_t index = static_cast<size_t>(state.range(0));
  const kw::BlueprintBacktestReplayRequest request = yearRequest(index);

  Spread bytes[2], micros[2];  // [0] before any capped resend, [1] resending a capped plot
  BareRun run;
  qint64 nodesRead = 0, idsRead = 0, listsDigested = 0, fullScenes = 0;
  for (auto _ : state) {
    // On the worker's terms, as the replay builds its messages: the
    // receiver lives on the same thread, which reads what was posted to it.
    run = onWorkerTerms([&] {
      QObject receiver;
      kw::backtest_scene::ChartSceneProgressTracker tracker;
      kw::backtest_replay::BacktestReplayCursor cursor;
      std::vector<kw::BlueprintBacktestReplayProgress> received;
      const BareRun year = bareEngine(request, [&](qint64 processed, const Value& now) {
        const bool liquidated = now.value(QStringLiteral("stats.liquidated")) == Value(true);
        if (processed % request.progressChunkBars != 0 && processed != request.replayBars && !liquidated) return;
        const auto start = Clock::now();
        auto report =
            kw::BlueprintBacktestReplayWorker::progressReport(now, tracker, cursor, processed, request.replayBars, {});
        QMetaObject::invokeMethod(
            &receiver, [&received, report = std::move(report)]() mutable { received.push_back(std::move(report)); },
            Qt::QueuedConnection);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        QCoreApplication::sendPostedEvents(&receiver);
        for (const auto& p : received) {
          const Value delta = p.runtimeStateDelta;
          Value payload = delta.value(QStringLiteral("chart.visual.scene.patch"));
          if (payload.isNull()) payload = delta.value(QStringLiteral("chart.visual.scene"));
          const bool capped = resendsCappedPoints(payload);
          if (delta.contains(QStringLiteral("chart.visual.scene"))) ++fullScenes;
          bytes[capped].add(payload.isNull() ? 0.0 : static_cast<double>(kw::json::write(payload).size()));
          micros[capped].add(us);
        }
        received.clear();
      });
      nodesRead = tracker.nodesRead();
      idsRead = tracker.nodeIdsRead();
      listsDigested = tracker.wholeListsDigested();
      return year;
    });
  }
  const char* group[2] = {"", "capped_"};
  for (int g = 0; g < 2; ++g) {
    state.counters[std::string(group[g]) + "messages"] = static_cast<double>(bytes[g].values.size());
    state.counters[std::string(group[g]) + "bytes_median"] = bytes[g].median();
    state.counters[std::string(group[g]) + "bytes_max"] = bytes[g].max();
    state.counters[std::string(group[g]) + "build_us_median"] = micros[g].median();
    state.counters[std::string(group[g]) + "build_us_max"] = micros[g].max();
  }
  double builtUs = 0.0;
  for (const Spread& each : micros)
    for (const double us : each.values) builtUs += us;
  state.counters["build_ms_total"] = builtUs * 1e-3;
  // Containers copied on write per bar, the messages' building included
  // (each message here is let go as it is read): the tracker holds the
  // items of a whole list it found changed, which the message sending the
  // change holds as well, so the engine's next writes into them copy them
  // here as in the replay, where reports are held on their way to the
  // receiver.
  state.counters["copies_per_bar"] = static_cast<double>(run.copies) / static_cast<double>(run.bars);
  // What the tracker read per message: scene nodes, node ids (a quiet node
  // kept by identity is neither), whole lists digested, and full scenes sent.
  const double sent = static_cast<double>(bytes[0].values.size() + bytes[1].values.size());
  state.counters["nodes_read_per_message"] = static_cast<double>(nodesRead) / sent;
  state.counters["ids_read_per_message"] = static_cast<double>(idsRead) / sent;
  state.counters["lists_digested_per_message"] = static_cast<double>(listsDigested) / sent;
  state.counters["full_scenes"] = static_cast<double>(fullScenes);
  state.SetLabel(kw::BlueprintTemplateLibrary::builtIns().at(index).id.toStdString());
}
BENCHMARK(BM_TemplateBacktestReplayMessages)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TemplateBacktestReplayHandled(benchmark::State& state) {
  kw::bench::ensureApplication();
  runLikeTheTerminal();
  const size_t index = static_cast<size_t>(state.range(0));
  const bool debug = state.range(1) != 0;
  kw::BlueprintBacktestReplayRequest request = yearRequest(index);
  if (debug) {
    request.enableDebugTrace = true;
    request.progressChunkBars = kw::BlueprintController::replayProgressBatching(request.replayBars, true, true).chunkBars;
  }
  const kw::BlueprintDocumentPtr document = kw::BlueprintTemplateLibrary::builtIns().at(index).build();
  const QString id = document->id();
  kw::bench::BlueprintEditorRig rig(document);
  kw::BlueprintController& editor = *rig.editor;

  double replay = 0.0;
  double replayCpu = 0.0;
  double handled = 0.0;
  double handledCpu = 0.0;
  size_t messages = 0;
  for (auto _ : state) {
    {
      kw::BlueprintBacktestReplayService service;
      const auto start = Clock::now();
      const double cpuStart = processCpuSeconds();
      auto response = kw::test::awaitSync(service.runReplay(request, [&](const kw::BlueprintBacktestReplayProgress&) {}));
      replay = std::chrono::duration<double>(Clock::now() - start).count();
      replayCpu = processCpuSeconds() - cpuStart;
      benchmark::DoNotOptimize(response);
    }
    // The same replay again, its messages kept for the controller.
    std::vector<kw::BlueprintBacktestReplayProgress> recorded;
    {
      kw::BlueprintBacktestReplayService service;
      kw::test::awaitSync(service.runReplay(
          request, [&](const kw::BlueprintBacktestReplayProgress& p) { recorded.push_back(p); }));
    }
    messages = recorded.size();

    // As the run leaves the session before the worker starts.
    editor.resetBacktestSession();
    editor.clearBacktestDebugFrames(id);
    editor.runtimeStateByBlueprintId()[id] = request.runtimeSeed.shallowCopy();
    const auto handler = editor.backtestReplayProgressHandler(
        id, debug, debug, std::make_shared<kw::BlueprintController::ReplayRepeatCounts>());
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    for (kw::BlueprintBacktestReplayProgress& message : recorded) {
      // Each message lives as long as the service's own does: the handler's call.
      const kw::BlueprintBacktestReplayProgress delivered = std::move(message);
      handler(delivered);
    }
    handled = std::chrono::duration<double>(Clock::now() - start).count();
    handledCpu = processCpuSeconds() - cpuStart;
  }
  state.counters["messages"] = static_cast<double>(messages);
  state.counters["replay_ms"] = replay * 1e3;
  state.counters["handled_ms"] = handled * 1e3;
  state.counters["added_pct"] = handled / replay * 100.0;
  state.counters["replay_cpu_ms"] = replayCpu * 1e3;
  state.counters["handled_cpu_ms"] = handledCpu * 1e3;
  state.counters["handled_us_per_message"] = messages ? handled * 1e6 / static_cast<double>(messages) : 0.0;
  state.counters["orders"] = static_cast<double>(editor.orderRecords().size());
  state.counters["frames"] = static_cast<double>(editor.backtestDebugFramesViewFor(id).size());
  state.SetLabel(kw::BlueprintTemplateLibrary::builtIns().at(index).id.toStdString() + (debug ? " debug" : ""));
}
BENCHMARK(BM_TemplateBacktestReplayHandled)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"template", "debug"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
