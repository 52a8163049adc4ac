// The five built-in templates stepped bar by bar through the synchronous
// backtest step over seeded 15-minute candles, as the backtest host drives
// them: "backtest.index" set before each step at the bar's time, the next
// state carried on, no traces. One iteration is a whole run of N bars;
// compare a year (35,040 bars) with half a year for time(2N)/time(N).
// Order nodes pass through and chart nodes are stand-ins that draw nothing.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/runtime/backtest_candle_generator.h"
#include "blueprint_core/services/runtime/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

using kw::Value;
namespace keys = kw::runtime::keys;

const QString kSymbol = QStringLiteral("BTCUSDT");

kw::runtime::CompiledBlueprintPtr templatePlan(size_t index) {
  kw::BlueprintCompilerService compiler(kw::BlueprintNodeCatalog::instance());
  auto result = compiler.compile(kw::BlueprintTemplateLibrary::builtIns().at(index).build());
  if (!result.ok) throw std::runtime_error("a built-in template does not compile");
  return std::make_shared<const kw::CompiledBlueprint>(*result.compiled);
}

void BM_TemplateBacktestRun(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  const auto bars = static_cast<qint64>(state.range(1));
  const auto plan = templatePlan(index);
  const kw::BacktestCandles candles = kw::BacktestCandleGenerator::generate(static_cast<size_t>(bars), 2024);
  Value seeded = Value::map();
  kw::BacktestCandleGenerator::seedState(seeded, kSymbol, candles);
  kw::runtime::BlueprintBacktestRuntimeGateway gateway;
  kw::runtime::BlueprintRuntimeChartStandIn chart;
  kw::SystemClock clock;
  int failed = 0;
  for (auto _ : state) {
    // A fresh service and state per run, as each backtest starts.
    kw::runtime::BlueprintRuntimeService service(gateway, chart, clock);
    Value run = seeded;
    for (qint64 bar = 0; bar < bars; ++bar) {
      run.insert(keys::backtestIndex, bar);
      auto result = service.executeBacktestStep(plan, false, std::move(run), candles.time[static_cast<size_t>(bar)]);
      for (const auto& d : result.diagnostics) failed += d.level == QStringLiteral("ERROR");
      run = std::move(result.nextRuntimeState);
    }
    benchmark::DoNotOptimize(run);
  }
  if (failed) state.SkipWithError("a step reported an error");
  state.counters["bars_per_s"] =
      benchmark::Counter(static_cast<double>(bars) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(kw::BlueprintTemplateLibrary::builtIns().at(index).id.toStdString());
}
BENCHMARK(BM_TemplateBacktestRun)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {kw::BacktestCandleGenerator::kYearBars / 2, kw::BacktestCandleGenerator::kYearBars}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
