// One indicator node stepped bar by bar as the runtime steps it. "prepared"
// is the node resolved once per plan (it extends its kept output),
// "registry" the landed evaluator recomputing everything, "formula" a plain
// loop computing only the newest value, the least any step can do.
//
// The second argument is the input's shape: 0 hands the node the window of
// the newest `length` closes moved on by one bar (what "market.get_ohlcv"
// gives once its window is full), 1 the whole history from the first bar,
// one bar longer each step (`length` bars at the first step). Each step's
// input moves the last one on as the backtest's candle windows do
// (slideSeries, so it keeps its lineage): a node that holds the last one
// makes that a copy, which is part of building the input.
//
// The node is stepped once before the timed steps: that first step computes
// everything and is reported apart (first_us); the timed steps are the
// steady ones. Only the evaluation is timed; building each step's input is
// not. The steps start again from a first one after `length` steps: a
// history doubles in that time, and a series grown a bar at a time moves
// to a larger block once per doubling, so the steps carry that move as a
// run's steps do (restarting sooner would charge a whole move to fewer
// steps than any run does).
// A prepared node makes the series it computes at a first step with room
// for as many bars again, so its own kept series grow in place over these
// steps: what they carry of that is the first touch of the pages the new
// bars land in (at 1,000 bars the allocator hands back blocks it kept; at
// 35,000 those pages come fresh from the system after each start).
#include "blueprint_core/indicators/indicator_node_evaluator.h"
#include "blueprint_core/indicators/indicator_registry.h"
#include "foundation/value.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <span>

namespace {

using kw::RealSeries;
using kw::Value;
using Clock = std::chrono::steady_clock;

constexpr int kPeriod = 20;

const RealSeries& closes(size_t length) {
  static std::map<size_t, RealSeries> made;
  auto [it, fresh] = made.try_emplace(length);
  if (fresh) it->second = kw::BacktestCandleGenerator::generate(2 * length + 1, length).close;
  return it->second;
}

// The input of step `step` (0 is the untimed first one), `series` moved on
// from the last step's.
Value stepInputs(Value& series, const RealSeries& all, size_t step, size_t length, bool history) {
  const size_t end = step + length;
  if (step == 0) {
    series = kw::stampedSeries(RealSeries(all.begin(), all.begin() + static_cast<ptrdiff_t>(end)));
  } else {
    kw::slideSeries(series, history ? 0 : 1, std::span<const double>(all.data() + end - 1, 1));
  }
  return Value::object({{QStringLiteral("series"), series}});
}

double secondsOf(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

template <typename Evaluate>
void timeSteps(benchmark::State& state, Evaluate evaluate) {
  const size_t length = static_cast<size_t>(state.range(0));
  const bool history = state.range(1) != 0;
  const RealSeries& all = closes(length);
  Value series;
  const Value first = stepInputs(series, all, 0, length, history);
  const auto firstStart = Clock::now();
  benchmark::DoNotOptimize(evaluate(first));
  const double firstSeconds = secondsOf(firstStart);
  size_t step = 1;
  for (auto _ : state) {
    const Value inputs = stepInputs(series, all, step, length, history);
    const auto start = Clock::now();
    Value out = evaluate(inputs);
    benchmark::DoNotOptimize(out);
    state.SetIterationTime(secondsOf(start));
    // A history that would outgrow the closes starts again; so does the
    // node, whose next step is then a first one again.
    if (++step > length) {
      step = 1;
      benchmark::DoNotOptimize(evaluate(stepInputs(series, all, 0, length, history)));
    }
  }
  state.counters["first_us"] = firstSeconds * 1e6;
}

Value stepParams() { return Value::object({{QStringLiteral("period"), kPeriod}}); }

void BM_IndicatorStepPrepared(benchmark::State& state, const char* schemaId) {
  const auto node = kw::BlueprintIndicatorNodeEvaluator::create(QString::fromUtf8(schemaId), "bench", stepParams());
  Value runtimeState = Value::map();
  timeSteps(state, [&](const Value& inputs) { return node->evaluate(inputs, runtimeState); });
}

void BM_IndicatorStepRegistry(benchmark::State& state, const char* schemaId) {
  const Value params = stepParams();
  const QString id = QString::fromUtf8(schemaId);
  Value runtimeState = Value::map();
  timeSteps(state, [&](const Value& inputs) {
    return *kw::BlueprintIndicatorRegistry::evaluateNode(id, "bench", params, inputs, runtimeState);
  });
}

// The newest simple average of the window: the bare formula of a step.
void BM_IndicatorStepFormula(benchmark::State& state) {
  timeSteps(state, [&](const Value& inputs) {
    const RealSeries& x = inputs.get(QStringLiteral("series")).asRealSeries();
    double sum = 0.0;
    for (size_t k = x.size() - kPeriod; k < x.size(); ++k) sum += x[k];
    return Value(sum / kPeriod);
  });
}

void shapes(benchmark::internal::Benchmark* b) {
  for (int history : {0, 1})
    for (int length : {1000, 35000}) b->Args({length, history});
  b->ArgNames({"bars", "history"})->UseManualTime();
}

#define KW_STEP_BENCH(kind)                                                          \
  BENCHMARK_CAPTURE(BM_IndicatorStepPrepared, kind, "indicator." #kind)->Apply(shapes); \
  BENCHMARK_CAPTURE(BM_IndicatorStepRegistry, kind, "indicator." #kind)->Apply(shapes);

BENCHMARK(BM_IndicatorStepFormula)->Apply(shapes);
// The series nodes: each gives its series (or its lines' series) whole.
KW_STEP_BENCH(sma)
KW_STEP_BENCH(rsi)
KW_STEP_BENCH(vwap)
KW_STEP_BENCH(bb)
KW_STEP_BENCH(ema)
KW_STEP_BENCH(macd)
KW_STEP_BENCH(kama)
KW_STEP_BENCH(donchian)
KW_STEP_BENCH(keltner)
KW_STEP_BENCH(supertrend)
// A single-value node, for comparison.
KW_STEP_BENCH(atr)

}  // namespace
