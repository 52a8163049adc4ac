#pragma once

namespace kw::bench {

// Every allocation of the benchmark program so far, counted by its own
// operator new (bench_allocations.cpp); the difference over a loop is its
// allocations.
long long allocationCount();

}  // namespace kw::bench
