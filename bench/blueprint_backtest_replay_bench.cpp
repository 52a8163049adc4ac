// Each built-in template over a seeded year of 15-minute bars (35,040)
// through the replay service, progress and scene patches on at the editor's
// chunk for a year (20 bars, no delay), beside the bare synchronous engine
// stepping the same bars with the same chart nodes in the same run.
// Counters: both times, the host overhead (replay / bare - 1), and per
// progress message the payload bytes (compact JSON), median and maximum.
#include "bench_application.h"
#include "blueprint_app/services/blueprint_backtest_replay_service.h"
#include "blueprint_app/services/blueprint_backtest_replay_stats.h"
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/runtime/backtest_candle_generator.h"
#include "blueprint_core/services/runtime/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "foundation/json_writer.h"
#include "support/await_sync.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using kw::Value;

kw::CompiledBlueprint compiledTemplate(size_t index) {
  kw::BlueprintCompilerService compiler(kw::BlueprintNodeCatalog::instance());
  auto result = compiler.compile(kw::BlueprintTemplateLibrary::builtIns().at(index).build());
  if (!result.ok) throw std::runtime_error("a built-in template does not compile");
  return *result.compiled;
}

double bareEngineSeconds(const kw::BlueprintBacktestReplayRequest& request) {
  kw::runtime::BlueprintBacktestRuntimeGateway gateway;
  kw::SystemClock clock;
  kw::runtime::BlueprintRuntimeService engine(gateway, clock);
  const auto plan = std::make_shared<const kw::CompiledBlueprint>(request.compiled);
  const auto start = std::chrono::steady_clock::now();
  Value state = request.runtimeSeed.shallowCopy();
  for (qint64 i = 0; i < request.replayBars; ++i) {
    state.insert(kw::runtime::keys::backtestIndex, i);
    state = engine.executeBacktestStep(plan, false, std::move(state), request.timeline[static_cast<size_t>(i)])
                .nextRuntimeState;
    kw::backtest_replay::updateRealtimeBacktestStats(state);
  }
  benchmark::DoNotOptimize(state);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TemplateBacktestReplay(benchmark::State& state) {
  kw::bench::ensureApplication();
  const size_t index = static_cast<size_t>(state.range(0));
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

  double bare = 0.0;
  double replay = 0.0;
  std::vector<double> bytes;
  for (auto _ : state) {
    bare += bareEngineSeconds(request);
    kw::BlueprintBacktestReplayService service;
    bytes.clear();
    const auto start = std::chrono::steady_clock::now();
    auto response = kw::test::awaitSync(service.runReplay(request, [&](const kw::BlueprintBacktestReplayProgress& p) {
      bytes.push_back(static_cast<double>(kw::json::write(p.toJson()).size()));
    }));
    replay += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(response);
  }
  const auto runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  std::sort(bytes.begin(), bytes.end());
  state.counters["bare_ms"] = bare / runs * 1e3;
  state.counters["replay_ms"] = replay / runs * 1e3;
  state.counters["host_overhead_pct"] = (replay / bare - 1.0) * 100.0;
  state.counters["messages"] = static_cast<double>(bytes.size());
  state.counters["payload_bytes_median"] = bytes.empty() ? 0.0 : bytes[bytes.size() / 2];
  state.counters["payload_bytes_max"] = bytes.empty() ? 0.0 : bytes.back();
  state.SetLabel(kw::BlueprintTemplateLibrary::builtIns().at(index).id.toStdString());
}
BENCHMARK(BM_TemplateBacktestReplay)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
