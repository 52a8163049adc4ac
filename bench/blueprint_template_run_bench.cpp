// The five built-in templates stepped bar by bar through the synchronous
// backtest step over seeded 15-minute candles, as the backtest host drives
// them: "backtest.index" set before each step at the bar's time, the next
// state carried on, no traces. One iteration is a whole run of N bars;
// compare a year (35,040 bars) with half a year for time(2N)/time(N).
// The third argument picks the chart nodes: 1 the engine's own, which draw
// the scene (plots, shapes, tables and their caps), 0 stand-ins that draw
// nothing; the two side by side give the chart nodes' share of a run.
// copies_per_bar counts the containers a write had to copy first because
// something else still held them (a window the last bar still holds).
// - TemplateYearSceneRepeats: each template's year with the chart nodes run
//   twice; fails unless both scenes are the same text and every list keeps
//   within its cap.
// - GridEngineAgainstLoop: the grid template's hand-written loop over the
//   same year, checked fill by fill against one engine run before the
//   engine/loop time ratio is reported.
// - TradingStateCopy: a step's top-level copy of a template's own state
//   after 1,000 and after 35,000 traded bars of the seeded year; it must
//   stay flat.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/runtime/backtest/blueprint_backtest_runtime_gateway.h"
#include "blueprint_core/services/runtime/blueprint_runtime_service.h"
#include "blueprint_core/services/runtime/chart_scene/blueprint_runtime_chart_nodes.h"
#include "blueprint_core/services/runtime/chart_scene/runtime_chart_scene.h"
#include "blueprint_core/services/runtime/runtime_state.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "foundation/json_writer.h"
#include "support/blueprint/backtest_candle_generator.h"
#include "support/blueprint/grid_reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

// One backtest of `bars` from the seeded state, with a fresh service as each
// backtest starts; the state after the last bar. ERROR diagnostics count
// into `failed`.
Value runBars(const kw::runtime::CompiledBlueprintPtr& plan, const kw::BacktestCandles& candles, const Value& seeded,
              qint64 bars, const kw::runtime::BlueprintRuntimeChartExtension& chart, int& failed) {
  kw::runtime::BlueprintBacktestRuntimeGateway gateway;
  kw::SystemClock clock;
  kw::runtime::BlueprintRuntimeService service(gateway, chart, clock);
  Value run = seeded.deepCopy();  // a copy of the value alone would share the seeded map
  for (qint64 bar = 0; bar < bars; ++bar) {
    run.insert(keys::backtestIndex, bar);
    auto result = service.executeBacktestStep(plan, false, std::move(run), candles.time[static_cast<size_t>(bar)]);
    for (const auto& d : result.diagnostics) failed += d.level == QStringLiteral("ERROR");
    run = std::move(result.nextRuntimeState);
  }
  return run;
}

void BM_TemplateBacktestRun(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  const auto bars = static_cast<qint64>(state.range(1));
  const bool drawScene = state.range(2) != 0;
  const auto plan = templatePlan(index);
  const kw::BacktestCandles candles = kw::BacktestCandleGenerator::generate(static_cast<size_t>(bars), 2024);
  Value seeded = Value::map();
  kw::BacktestCandleGenerator::seedState(seeded, kSymbol, candles);
  kw::runtime::BlueprintRuntimeChartStandIn standIn;
  const kw::runtime::BlueprintRuntimeChartExtension& chart =
      drawScene ? static_cast<const kw::runtime::BlueprintRuntimeChartExtension&>(kw::runtime::BlueprintRuntimeChartNodes::shared())
                : standIn;
  int failed = 0;
  const std::uint64_t copiesBefore = kw::detail::containerCopies();
  for (auto _ : state) {
    Value run = runBars(plan, candles, seeded, bars, chart, failed);
    benchmark::DoNotOptimize(run);
  }
  if (failed) state.SkipWithError("a step reported an error");
  // Containers a write had to copy because another holder shared them.
  state.counters["copies_per_bar"] = static_cast<double>(kw::detail::containerCopies() - copiesBefore) /
                                     (static_cast<double>(bars) * static_cast<double>(state.iterations()));
  state.counters["bars_per_s"] =
      benchmark::Counter(static_cast<double>(bars) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(kw::BlueprintTemplateLibrary::builtIns().at(index).id.toStdString() +
                 (drawScene ? " with chart nodes" : " without chart nodes"));
}
BENCHMARK(BM_TemplateBacktestRun)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {kw::BacktestCandleGenerator::kYearBars / 2, kw::BacktestCandleGenerator::kYearBars}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The longest list of any scene node, and whether every node keeps within
// its cap: 3,000 text-shape items, 6,000 points or spans in any other list.
std::pair<qsizetype, bool> sceneListsWithinCaps(const Value& scene) {
  qsizetype longest = 0;
  bool within = true;
  for (const Value& layer : scene.value(QStringLiteral("layers")).asList()) {
    for (const Value& node : layer.value(QStringLiteral("nodes")).asList()) {
      if (!node.isMap()) continue;
      for (const auto& [key, list] : node.asMap()) {
        if (!list.isList()) continue;
        const qsizetype cap =
            key == QStringLiteral("items") ? kw::runtime::kChartSceneMaxTextItems : kw::runtime::kChartSceneMaxPoints;
        longest = std::max(longest, list.size());
        within = within && list.size() <= cap;
      }
    }
  }
  return {longest, within};
}

// A seeded year with the engine's chart nodes, twice: the two scenes must be
// the same text and every list within its cap. Reports the scene's size.
void BM_TemplateYearSceneRepeats(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  const auto plan = templatePlan(index);
  const qint64 bars = kw::BacktestCandleGenerator::kYearBars;
  const kw::BacktestCandles candles = kw::BacktestCandleGenerator::generate(static_cast<size_t>(bars), 2024);
  Value seeded = Value::map();
  kw::BacktestCandleGenerator::seedState(seeded, kSymbol, candles);
  const auto& chart = kw::runtime::BlueprintRuntimeChartNodes::shared();
  int failed = 0;
  QString first;
  QString second;
  Value scene;
  for (auto _ : state) {
    scene = runBars(plan, candles, seeded, bars, chart, failed).value(keys::chartVisualScene);
    first = kw::json::writeText(scene);
    second = kw::json::writeText(runBars(plan, candles, seeded, bars, chart, failed).value(keys::chartVisualScene));
  }
  const auto [longest, within] = sceneListsWithinCaps(scene);
  state.SetLabel(kw::BlueprintTemplateLibrary::builtIns().at(index).id.toStdString());
  if (failed) return state.SkipWithError("a step reported an error");
  if (first != second) return state.SkipWithError("the two runs drew different scenes");
  if (!within) return state.SkipWithError("a scene list is longer than its cap");
  state.counters["scene_kB"] = static_cast<double>(first.toUtf8().size()) / 1024.0;
  state.counters["longest_list"] = static_cast<double>(longest);
}
BENCHMARK(BM_TemplateYearSceneRepeats)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

// One engine run of a template over `bars`, with every filled intent and
// the state after the last step.
struct TradedRun {
  std::vector<kw::runtime::BlueprintRuntimeOrderIntent> fills;
  std::vector<qint64> fillBars;
  Value state;
  int failed = 0;
};
TradedRun runTraded(const kw::runtime::CompiledBlueprintPtr& plan, const kw::BacktestCandles& candles, qint64 bars) {
  kw::runtime::BlueprintBacktestRuntimeGateway gateway;
  kw::runtime::BlueprintRuntimeChartStandIn chart;
  kw::SystemClock clock;
  kw::runtime::BlueprintRuntimeService service(gateway, chart, clock);
  TradedRun out;
  Value run = Value::map();
  kw::BacktestCandleGenerator::seedState(run, kSymbol, candles);
  for (qint64 bar = 0; bar < bars; ++bar) {
    run.insert(keys::backtestIndex, bar);
    auto result = service.executeBacktestStep(plan, false, std::move(run), candles.time[static_cast<size_t>(bar)]);
    for (const auto& d : result.diagnostics) out.failed += d.level == QStringLiteral("ERROR");
    for (auto& intent : result.orderIntents)
      if (intent.status.startsWith(QStringLiteral("FILLED"))) {
        out.fills.push_back(std::move(intent));
        out.fillBars.push_back(bar);
      }
    run = std::move(result.nextRuntimeState);
  }
  out.state = std::move(run);
  return out;
}

// Google Benchmark calls a function again for each trial iteration count,
// so the engine runs that set up a measurement are kept per (template, bars).
const TradedRun& tradedYearPrefix(size_t index, qint64 bars) {
  static std::map<std::pair<size_t, qint64>, TradedRun> runs;
  static const kw::BacktestCandles year =
      kw::BacktestCandleGenerator::generate(static_cast<size_t>(kw::BacktestCandleGenerator::kYearBars), 2024);
  auto it = runs.find({index, bars});
  if (it == runs.end()) it = runs.emplace(std::pair{index, bars}, runTraded(templatePlan(index), year, bars)).first;
  return it->second;
}

// The first fill where the engine and the loop part, or an empty text.
std::string firstFillDifference(const TradedRun& engine, const kw::test::GridReferenceResult& loop) {
  const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); };
  if (engine.fills.size() != loop.fills.size())
    return "fill counts differ: engine " + std::to_string(engine.fills.size()) + ", loop " +
           std::to_string(loop.fills.size());
  for (size_t k = 0; k < loop.fills.size(); ++k) {
    const auto& e = engine.fills[k];
    const auto& r = loop.fills[k];
    if (engine.fillBars[k] != r.bar || (e.side == QStringLiteral("BUY")) != r.buy || !near(e.qty, r.quantity) ||
        !near(e.fillPrice, r.price) || !near(e.fee, r.fee))
      return "fill " + std::to_string(k) + " at bar " + std::to_string(r.bar) + " differs";
  }
  return {};
}

void BM_GridEngineAgainstLoop(benchmark::State& state) {
  const auto bars = static_cast<qint64>(state.range(0));
  const kw::BacktestCandles candles = kw::BacktestCandleGenerator::generate(static_cast<size_t>(bars), 2024);
  // One timed engine run, kept for the trial calls.
  static std::map<qint64, std::pair<TradedRun, double>> engineRuns;
  auto it = engineRuns.find(bars);
  if (it == engineRuns.end()) {
    const auto start = std::chrono::steady_clock::now();
    TradedRun run = runTraded(templatePlan(0), candles, bars);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    it = engineRuns.emplace(bars, std::pair{std::move(run), seconds}).first;
  }
  const auto& [engine, engineSeconds] = it->second;
  kw::test::GridReferenceResult loop;
  const auto loopStart = std::chrono::steady_clock::now();
  for (auto _ : state) {
    loop = kw::test::runGridReference(candles.open, candles.close, bars);
    benchmark::DoNotOptimize(loop);
  }
  const double loopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count() /
                             static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  if (engine.failed) return state.SkipWithError("an engine step reported an error");
  if (const std::string difference = firstFillDifference(engine, loop); !difference.empty())
    return state.SkipWithError(difference.c_str());
  state.counters["fills"] = static_cast<double>(loop.fills.size());
  state.counters["engine_ms"] = engineSeconds * 1e3;
  state.counters["loop_bars_per_s"] =
      benchmark::Counter(static_cast<double>(bars) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["engine_bars_per_s"] = static_cast<double>(bars) / engineSeconds;
  state.counters["engine_over_loop"] = engineSeconds / loopSeconds;
  state.SetLabel("tpl_demo_grid_trading");
}
BENCHMARK(BM_GridEngineAgainstLoop)->Arg(kw::BacktestCandleGenerator::kYearBars)->Unit(benchmark::kMillisecond);

void BM_TradingStateCopy(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  const auto bars = static_cast<qint64>(state.range(1));
  const TradedRun& run = tradedYearPrefix(index, bars);
  if (run.failed) return state.SkipWithError("a step reported an error");
  for (auto _ : state) {
    Value step = kw::runtime::stepState(run.state);
    benchmark::DoNotOptimize(step);
  }
  state.counters["keys"] = static_cast<double>(run.state.asMap().size());
  state.counters["fills"] = static_cast<double>(run.fills.size());
  state.SetLabel(kw::BlueprintTemplateLibrary::builtIns().at(index).id.toStdString() + " bars=" + std::to_string(bars));
}
BENCHMARK(BM_TradingStateCopy)->ArgsProduct({{0, 1, 2, 3, 4}, {1000, 35000}});

}  // namespace
