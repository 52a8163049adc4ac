// One indicator node stepped bar by bar as the runtime steps it: each step
// hands the node the window of the newest `length` closes, moved on by one
// bar. "prepared" is the node resolved once per plan (it extends its kept
// output), "registry" the landed evaluator recomputing the window, "formula"
// a plain loop computing only the newest value, the least any step can do.
// Only the evaluation is timed; building each step's input is not.
#include "blueprint_core/indicators/indicator_node_evaluator.h"
#include "blueprint_core/indicators/indicator_registry.h"
#include "blueprint_core/services/runtime/backtest/backtest_candle_generator.h"
#include "foundation/value.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

namespace {

using kw::RealSeries;
using kw::Value;
using Clock = std::chrono::steady_clock;

constexpr size_t kSteps = 2048;
constexpr int kPeriod = 20;

const RealSeries& closes(size_t length) {
  static std::map<size_t, RealSeries> made;
  auto [it, fresh] = made.try_emplace(length);
  if (fresh) it->second = kw::BacktestCandleGenerator::generate(length + kSteps, length).close;
  return it->second;
}

Value windowInputs(const RealSeries& all, size_t begin, size_t length) {
  return Value::object({{QStringLiteral("series"), Value(RealSeries(all.begin() + begin, all.begin() + begin + length))}});
}

template <typename Evaluate>
void timeSteps(benchmark::State& state, size_t length, Evaluate evaluate) {
  const RealSeries& all = closes(length);
  size_t step = 0;
  for (auto _ : state) {
    const Value inputs = windowInputs(all, step, length);
    const auto start = Clock::now();
    Value out = evaluate(inputs);
    benchmark::DoNotOptimize(out);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    step = (step + 1) % kSteps;
  }
}

void BM_IndicatorStepPrepared(benchmark::State& state, const char* schemaId) {
  const size_t length = static_cast<size_t>(state.range(0));
  const Value params = Value::object({{QStringLiteral("period"), kPeriod}});
  const auto node = kw::BlueprintIndicatorNodeEvaluator::create(QString::fromUtf8(schemaId), "bench", params);
  Value runtimeState = Value::map();
  timeSteps(state, length, [&](const Value& inputs) { return node->evaluate(inputs, runtimeState); });
}

void BM_IndicatorStepRegistry(benchmark::State& state, const char* schemaId) {
  const size_t length = static_cast<size_t>(state.range(0));
  const Value params = Value::object({{QStringLiteral("period"), kPeriod}});
  const QString id = QString::fromUtf8(schemaId);
  Value runtimeState = Value::map();
  timeSteps(state, length, [&](const Value& inputs) {
    return *kw::BlueprintIndicatorRegistry::evaluateNode(id, "bench", params, inputs, runtimeState);
  });
}

// The newest simple average of the window: the bare formula of a step.
void BM_IndicatorStepFormula(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  timeSteps(state, length, [&](const Value& inputs) {
    const RealSeries& x = inputs.value(QStringLiteral("series")).asRealSeries();
    double sum = 0.0;
    for (size_t k = x.size() - kPeriod; k < x.size(); ++k) sum += x[k];
    return Value(sum / kPeriod);
  });
}

#define KW_STEP_BENCH(kind)                                                                          \
  BENCHMARK_CAPTURE(BM_IndicatorStepPrepared, kind, "indicator." #kind)->Arg(1000)->Arg(35000)->UseManualTime(); \
  BENCHMARK_CAPTURE(BM_IndicatorStepRegistry, kind, "indicator." #kind)->Arg(1000)->Arg(35000)->UseManualTime();

BENCHMARK(BM_IndicatorStepFormula)->Arg(1000)->Arg(35000)->UseManualTime();
KW_STEP_BENCH(sma)
KW_STEP_BENCH(rsi)
KW_STEP_BENCH(vwap)
KW_STEP_BENCH(bb)
KW_STEP_BENCH(atr)

}  // namespace
