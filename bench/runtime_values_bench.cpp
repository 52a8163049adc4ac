// The runtime's leaf parts as a backtest step uses them, over the seeded
// 15-minute candles:
// - StepStateCopy: a step's top-level copy of a state with a long history, at
//   bar 1,000 and at bar 35,000 of seeded series; it must not grow with the
//   history (the series are shared, not copied).
// - BacktestWindowRead: the first window read of a bar (visible index, cut,
//   cache) and a repeated read of the same window.
// - Expression: a formula parsed per evaluation against the cached program,
//   and a 200-bar series evaluation.
// - CappedListDropHead: a plot's point list at the scene's cap of 6,000
//   points, one point in and the oldest out, as a chart node's bar does.
#include "blueprint_core/models/blueprint_node_instance.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/backtest/runtime_backtest_data.h"
#include "blueprint_core/services/runtime/expressions/blueprint_expression_program.h"
#include "blueprint_core/services/runtime/expressions/blueprint_expression_variables.h"
#include "blueprint_core/services/runtime/runtime_state.h"
#include "foundation/value.h"
#include "support/blueprint/backtest_candle_generator.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

using kw::Value;
namespace keys = kw::runtime::keys;

const QString kSymbol = QStringLiteral("BTCUSDT");

// A state as the backtest host seeds it, with some per-node keys beside.
Value seededState(size_t bars) {
  Value state = Value::map();
  kw::BacktestCandleGenerator::seedState(state, kSymbol, kw::BacktestCandleGenerator::generate(bars, 1));
  for (int i = 0; i < 60; ++i) state.insert(keys::counter(QString::number(i)), i);
  return state;
}

void BM_StepStateCopy(benchmark::State& state) {
  const Value host = seededState(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    Value step = kw::runtime::stepState(host);
    benchmark::DoNotOptimize(step);
  }
  state.SetLabel("bars=" + std::to_string(state.range(0)));
}
BENCHMARK(BM_StepStateCopy)->Arg(1000)->Arg(kw::BacktestCandleGenerator::kYearBars);

void BM_BacktestWindowRead(benchmark::State& state) {
  Value run = seededState(kw::BacktestCandleGenerator::kYearBars);
  const Value timeframe = QString::fromLatin1(state.range(0) ? "1h" : "15m");
  qint64 bar = 1000;
  for (auto _ : state) {
    run.insert(keys::backtestIndex, bar);
    Value first = kw::runtime::resolveBacktestSeriesSlice("close", 200, run, kSymbol, timeframe);
    Value again = kw::runtime::resolveBacktestSeriesSlice("close", 200, run, kSymbol, timeframe);
    benchmark::DoNotOptimize(first);
    benchmark::DoNotOptimize(again);
    if (++bar == kw::BacktestCandleGenerator::kYearBars) bar = 1000;
  }
  state.SetLabel(state.range(0) ? "1h over 15m bars, first and repeated read" : "15m, first and repeated read");
}
BENCHMARK(BM_BacktestWindowRead)->Arg(0)->Arg(1);

const kw::ValueMap& formulaVariables() {
  static const Value variables = Value::object({{"a", 101.5}, {"b", 99.0}, {"c", 3}});
  return variables.asMap();
}
const QString kFormula = QStringLiteral("(a + b) / 2 > c * 10 && not (a < b) ? a - b : b % c");

void BM_ExpressionParsedEachTime(benchmark::State& state) {
  for (auto _ : state) {
    kw::BlueprintExpressionResult result = kw::BlueprintExpressionProgram::compile(kFormula)->evaluate(formulaVariables());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ExpressionParsedEachTime);

void BM_ExpressionCachedProgram(benchmark::State& state) {
  kw::BlueprintExpressionCache cache;
  for (auto _ : state) {
    kw::BlueprintExpressionResult result = cache.program(kFormula)->evaluate(formulaVariables());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ExpressionCachedProgram);

void BM_ExpressionSeries200(benchmark::State& state) {
  const kw::BlueprintNodePtr node = kw::BlueprintNodeInstance::create(
      "n1", "math.expression", {}, {}, Value::object({{"expression", "(a - b) / b * 100"}}));
  const kw::BacktestCandles candles = kw::BacktestCandleGenerator::generate(200, 5);
  const Value inputs = Value::object({{"a", Value(candles.close)}, {"b", Value(candles.open)}});
  kw::BlueprintExpressionCache cache;
  for (auto _ : state) {
    std::optional<Value> series = kw::expression::evaluateNumericSeries(inputs, *node, &cache);
    benchmark::DoNotOptimize(series);
  }
  state.counters["ns_per_bar"] =
      benchmark::Counter(200.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ExpressionSeries200);

void BM_CappedListDropHead(benchmark::State& state) {
  constexpr int kCap = 6'000;
  kw::ValueList points;
  for (int i = 0; i < kCap; ++i) points.push_back(Value::object({{"time", i}, {"value", 1.5 * i}}));
  const Value point = Value::object({{"time", kCap}, {"value", 0.0}});
  for (auto _ : state) {
    points.push_back(point);
    kw::eraseListHead(points, 1);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetLabel("6,000 points");
}
BENCHMARK(BM_CappedListDropHead);

}  // namespace
