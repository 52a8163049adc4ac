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

}  // namespace kw::bench
