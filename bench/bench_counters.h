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

// A change beside the submission it is held against, taking turns so both
// see the same machine state: each iteration's time is the change's
// latency (moveOnce() and submitOnce() give nanoseconds, 0 for a failure);
// the counters are both medians and p99s and their ratio.
template <class Move, class Submit>
void measureMovesBesideSubmissions(benchmark::State& state, bool ready, Move moveOnce, Submit submitOnce) {
  if (!ready) {
    state.SkipWithError("a move or an order never reached the peer");
    return;
  }
  std::vector<double> moveUs, submitUs;
  for (auto _ : state) {
    const long long moved = moveOnce();
    const long long submitted = submitOnce();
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
