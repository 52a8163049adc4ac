#pragma once
// What the history-mapping benchmarks share: an exchange's list answer read
// by our JSON reader, its records mapped to neutral rows by the exchange's
// mapper, and the rows and the tree freed, each timed apart and as one
// road. Boost.JSON's DOM parse of the same body, their yardstick, is
// answer_body_loops.h's boostDomLoop.
#include "foundation/json_reader.h"
#include "foundation/value.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <optional>

namespace kw::bench {

// Rows a benchmark counts, for its items a second.
inline void countRows(benchmark::State& state, int rows) { state.SetItemsProcessed(state.iterations() * rows); }

// Our JSON reader alone; the tree is freed outside the timing.
inline void historyParseLoop(benchmark::State& state, const QByteArray& body, int rows) {
  for (auto _ : state) {
    std::optional<kw::Value> tree = kw::json::parse(body).value;
    benchmark::DoNotOptimize(tree);
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  countRows(state, rows);
}

// The mapping alone, over a tree parsed once; the rows are freed outside
// the timing. A mapper that drops a record skips the run.
template <class Map>
void historyMappingLoop(benchmark::State& state, const QByteArray& body, int rows, Map map) {
  const kw::Value tree = kw::json::parse(body).value;
  if (map(tree).size() != size_t(rows)) {
    state.SkipWithError("not every record mapped");
    return;
  }
  for (auto _ : state) {
    std::optional<kw::ValueList> mapped = map(tree);
    benchmark::DoNotOptimize(mapped);
    state.PauseTiming();
    mapped.reset();
    state.ResumeTiming();
  }
  countRows(state, rows);
}

// Freeing alone: the rows and the tree they were mapped from. (g++ 12 at
// -O2 takes the optional's reset for a read of an unset variant.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <class Map>
void historyFreeingLoop(benchmark::State& state, const QByteArray& body, int rows, Map map) {
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<kw::Value> tree = kw::json::parse(body).value;
    std::optional<kw::ValueList> mapped = map(*tree);
    state.ResumeTiming();
    mapped.reset();
    tree.reset();
  }
  countRows(state, rows);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The whole road of a fetch: the body read, its records mapped, all freed.
template <class Map>
void historyWholeLoop(benchmark::State& state, const QByteArray& body, int rows, Map map) {
  for (auto _ : state) {
    kw::ValueList mapped = map(kw::json::parse(body).value);
    benchmark::DoNotOptimize(mapped.data());
  }
  countRows(state, rows);
}

}  // namespace kw::bench
