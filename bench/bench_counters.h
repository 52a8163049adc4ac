#pragma once
// The latency counters the benchmarks report beside google-benchmark's own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kw::bench {

// prefix + "median_us" and prefix + "p99_us" of the samples (sorted here).
inline void reportMedianAndP99(benchmark::State& state, std::vector<double>& us, const char* prefix) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters[std::string(prefix) + "median_us"] = us[us.size() / 2];
  state.counters[std::string(prefix) + "p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// The loop of a move beside its submission: each iteration one move and
// one submission (their latencies in ns from move() and submit(); 0 for a
// failure), the move's as the iteration's time, then "move_" and "submit_"
// median and p99 in microseconds and their medians' ratio.
template <class Move, class Submit>
void measureMovesBesideSubmissions(benchmark::State& state, bool ready, Move move, Submit submit) {
  if (!ready) {
    state.SkipWithError("a move or an order never reached the peer");
    return;
  }
  std::vector<double> moveUs, submitUs;
  for (auto _ : state) {
    const long long moved = move();
    const long long submitted = submit();
    if (moved <= 0 || submitted <= 0) {
      state.SkipWithError("a move or an order never reached the peer");
      return;
    }
    moveUs.push_back(double(moved) / 1000);
    submitUs.push_back(double(submitted) / 1000);
    state.SetIterationTime(double(moved) / 1e9);
  }
  reportMedianAndP99(state, moveUs, "move_");
  reportMedianAndP99(state, submitUs, "submit_");
  state.counters["ratio"] = state.counters["move_median_us"] / state.counters["submit_median_us"];
}

}  // namespace kw::bench
