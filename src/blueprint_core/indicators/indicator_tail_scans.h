#pragma once

// The window scans of the single-value routines, and the two routines whose
// kernels run one on every step of a node (ATR, Williams %R), in line: out
// of line each routine was a call from the kernel, which kept its registers
// across it. The series routines (indicator_utils.cpp) take the same scans,
// so both keep giving the same bits.

#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kw::indicators {
namespace detail {

// Window length of a period over `length` values: min(max(period, 1), length).
inline size_t windowLength(int period, size_t length) {
  return std::min(static_cast<size_t>(std::max(period, 1)), length);
}

// tailWindow, taken in line: the exported one is a call, as another library
// could stand in for it.
inline SeriesView tailOf(SeriesView series, int period) {
  const size_t n = windowLength(period, series.size());
  return series.subspan(series.size() - n, n);
}

// Which of two NaN operands an addition passes on depends on the order the
// compiler gives them, and that differs between scalar and vector code: a
// NaN result of a sum is therefore always the one quiet NaN.
inline double settled(double v) { return std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v; }

// First element, replaced only by a strictly larger (smaller) one.
inline double maxScan(const double* x, size_t n) {
  double best = x[0];
  for (size_t k = 1; k < n; ++k) {
    if (x[k] > best) best = x[k];
  }
  return best;
}

inline double minScan(const double* x, size_t n) {
  double best = x[0];
  for (size_t k = 1; k < n; ++k) {
    if (x[k] < best) best = x[k];
  }
  return best;
}

// The kernel over changes on the n + 1 values that hold the tail window's n
// changes; `single` stands where there is no change.
template <double (*kernel)(const double*, size_t)>
double tailChangesKernel(SeriesView series, int period, double single) {
  const size_t length = series.size();
  if (length < 2) return single;
  const size_t n = windowLength(period, length - 1);
  return kernel(series.data() + (length - 1 - n), n);
}

using Lanes = double __attribute__((vector_size(16)));
constexpr size_t kLanes = sizeof(Lanes) / sizeof(double);
static_assert(kLanes == 2, "the scans below pair two values and leave over one of a lane's worth");
using LaneBits = std::int64_t __attribute__((vector_size(sizeof(Lanes))));

inline Lanes loadLanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether either lane is +0.0 or -0.0, told by one comparison of the pair.
inline bool anyZero(Lanes v) {
#if defined(__SSE2__)
  return _mm_movemask_pd(_mm_cmpeq_pd(v, Lanes{})) != 0;
#else
  return v[0] == 0.0 || v[1] == 0.0;
#endif
}

// std::abs, lane by lane: the sign bit cleared.
inline Lanes absLanes(Lanes v) {
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(v) &
                                 (LaneBits{} + std::numeric_limits<std::int64_t>::max()));
}

// Mean of the n absolute changes among the n + 1 values from x. The changes
// are taken a lane's worth at once, with no value carried from one to the
// next, and added to the sum one by one in order: the bits of one change at
// a time. Two lanes' worth a round, unrolled by the compiler, which keeps
// the sum in its one register (written out, the pair's sums moved it).
inline double meanAbsChangeOf(const double* x, size_t n) {
  double sum = 0.0;
  size_t k = 1;
#pragma GCC unroll 2
  for (; k + kLanes <= n + 1; k += kLanes) {
    const Lanes changes = absLanes(loadLanes(x + k) - loadLanes(x + k - 1));
    for (size_t l = 0; l < kLanes; ++l) sum += changes[l];
  }
  if (k <= n) sum += std::abs(x[k] - x[k - 1]);  // the one change a lane's worth leaves over
  return settled(sum / static_cast<double>(n));
}

// maxScan and minScan side by side, a lane's worth of values at once: each
// lane starts from the first value and keeps the first of its extremes,
// then the lanes' extremes are compared. That gives the scans' values (a
// NaN first value stays, later NaNs are passed over), but of equal zeros
// not always the first one's sign: an extreme of zero is scanned again.
// Two lanes' worth are taken a round: the values of the second go to the
// registers the first left free, where one at a time moved each extreme
// back to its own register.
inline Extremes extremesOf(const double* x, size_t n) {
  Lanes highest;
  for (size_t l = 0; l < kLanes; ++l) highest[l] = x[0];
  Lanes lowest = highest;
  const auto take = [&](const double* p) {
    const Lanes v = loadLanes(p);
    highest = v > highest ? v : highest;
    lowest = v < lowest ? v : lowest;
  };
  size_t k = 1;
  for (; k + 2 * kLanes <= n; k += 2 * kLanes) {
    take(x + k);
    take(x + k + kLanes);
  }
  if (k + kLanes <= n) {
    take(x + k);
    k += kLanes;
  }
  Extremes e{highest[0], lowest[0]};
  for (size_t l = 1; l < kLanes; ++l) {
    if (highest[l] > e.highest) e.highest = highest[l];
    if (lowest[l] < e.lowest) e.lowest = lowest[l];
  }
  if (k < n) {  // the one value a lane's worth leaves over
    if (x[k] > e.highest) e.highest = x[k];
    if (x[k] < e.lowest) e.lowest = x[k];
  }
  if (anyZero(Lanes{e.highest, e.lowest})) return {maxScan(x, n), minScan(x, n)};
  return e;
}

}  // namespace detail

// Plain mean of the absolute changes over the last `period` steps.
inline double atr(SeriesView series, int period) {
  return detail::tailChangesKernel<detail::meanAbsChangeOf>(series, period, 0.0);
}

// Williams %R of the tail window: how far the last value stands below the
// window's highest value, in percent of its range and negated (0 at the
// high, -100 at the low); 0.0 for a flat window or no data. A NaN (an
// infinite range) is the one quiet NaN: which NaN the steps pass on depends
// on how the compiler arranged them where this was taken in line.
inline double williamsR(SeriesView series, int period) {
  if (series.empty()) return 0.0;
  const SeriesView w = detail::tailOf(series, period);
  const auto [hh, ll] = detail::extremesOf(w.data(), w.size());
  // Negated by subtraction from 0.0 so that a value at the high reads 0.0,
  // not -0.0.
  const double value = 0.0 - safeDivide(hh - series.back(), hh - ll) * 100.0;
  return detail::settled(std::clamp(value, -100.0, 0.0));
}

}  // namespace kw::indicators
