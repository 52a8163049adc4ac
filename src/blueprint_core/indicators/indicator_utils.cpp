#include "blueprint_core/indicators/indicator_utils.h"

#include "blueprint_core/indicators/indicator_tail_scans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Built twice where the processor has AVX: the VEX-encoded build runs the
// same SSE2 operations (no fused multiply-add, so the same bits) and keeps
// its speed when other code in the process has left the upper halves of the
// vector registers in use. Legacy SSE code then waits on the old contents of
// every register it writes, which the long recurrences below (ADX, EMA) pay
// on every element: ADX ran four times slower in the engine than alone.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define KW_VEX_ENCODED_CLONE __attribute__((target_clones("avx", "default")))
#endif
#endif
#ifndef KW_VEX_ENCODED_CLONE
#define KW_VEX_ENCODED_CLONE
#endif

namespace kw::indicators {
namespace {

using detail::absLanes;
using detail::extremesOf;
using detail::kLanes;
using detail::LaneBits;
using detail::Lanes;
using detail::loadLanes;
using detail::maxScan;
using detail::minScan;
using detail::settled;
using detail::tailChangesKernel;
using detail::tailOf;
using detail::windowLength;

// The kernels below (and the window scans in indicator_tail_scans.h) are
// the single place where each formula is written. The single-value routines
// apply them to the tail of the series; the series routines apply them, or
// the same sums taken in vector lanes, to the tail of each prefix, so both
// give the same bits.

double meanOf(const double* x, size_t n) {
  double sum = 0.0;
  for (size_t k = 0; k < n; ++k) sum += x[k];
  return settled(sum / static_cast<double>(n));
}

// stddevOf given the values' mean, meanOf(x, n).
double stddevAroundOf(const double* x, size_t n, double mean) {
  double sum = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const double d = x[k] - mean;
    sum += d * d;
  }
  return settled(std::sqrt(sum / static_cast<double>(n)));
}

double stddevOf(const double* x, size_t n) { return stddevAroundOf(x, n, meanOf(x, n)); }

// RSI from the sums of gains and losses over n changes.
inline double rsiFrom(double gains, double losses, double n) {
  if (losses <= kNearZero) return 100.0;
  const double averageGain = gains / n;
  const double averageLoss = losses / n;
  return 100.0 - 100.0 / (averageGain / averageLoss + 1.0);
}

// RSI of the n changes among the n + 1 values from x; a NaN change counts
// as neither gain nor loss. Each change adds to both sums, +0.0 to the one
// it is not: neither sum is ever -0.0, so that leaves its bits, as in
// rsiSeries' rows, and a price's ups and downs leave no branch to guess.
inline double rsiOf(const double* x, size_t n) {
  double gains = 0.0;
  double losses = 0.0;
  for (size_t k = 1; k <= n; ++k) {
    const double d = x[k] - x[k - 1];
    gains += d >= 0.0 ? d : 0.0;
    losses += d < 0.0 ? -d : 0.0;
  }
  return rsiFrom(gains, losses, static_cast<double>(n));
}

double weightedMeanOf(const double* x, size_t n) {
  double weighted = 0.0;
  double weights = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const double w = static_cast<double>(k + 1);
    weighted += w * x[k];
    weights += w;
  }
  return settled(weighted / weights);
}

// Sum of |x - center| over n values, in order.
inline double absoluteDeviationSum(const double* x, size_t n, double center) {
  double sum = 0.0;
  for (size_t k = 0; k < n; ++k) sum += std::abs(x[k] - center);
  return sum;
}

// One step of the exponential average, seeded with the first element;
// alpha = 2 / (max(period, 1) + 1).
struct Ema {
  explicit Ema(int period) : alpha(2.0 / (static_cast<double>(std::max(period, 1)) + 1.0)), keep(1.0 - alpha) {}
  // The step unsettled: a sum, so what a routine hands out of it is
  // settled (see settled above). A recurrence carries the unsettled value
  // and settles each element it hands out: a NaN stays a NaN through the
  // next steps, so the elements have the bits of settling every step, and
  // the settling (a trip through an integer register) stays off the chain
  // that every element waits on.
  double raw(double x, double previous) const { return x * alpha + previous * keep; }
  double alpha;
  double keep;
};

// The kernel over the window the single-value routines take; 0.0 for no data.
template <double (*kernel)(const double*, size_t)>
double tailKernel(SeriesView series, int period) {
  if (series.empty()) return 0.0;
  const SeriesView w = tailOf(series, period);
  return kernel(w.data(), w.size());
}

// Element i = kernel over the window that the single-value routine would
// take from the first i + 1 elements.
template <double (*kernel)(const double*, size_t)>
RealSeries expandingWindow(SeriesView series, int period, size_t room = 0) {
  RealSeries out = zeroSeries(series.size(), room);
  const double* x = series.data();
  for (size_t i = 0; i < series.size(); ++i) {
    const size_t n = windowLength(period, i + 1);
    out[i] = kernel(x + i + 1 - n, n);
  }
  return out;
}

// --- full windows, several side by side --------------------------------------
//
// Once the windows are full, neighbouring elements are summed in separate
// vector lanes. Each lane adds its own window's values one by one in the
// order the scalar kernel does, so every element keeps the scalar kernel's
// bits; only independent sums run at once.

// Elements summed at once: enough independent sums in flight to cover an
// addition's latency.
constexpr size_t kRow = 8 * kLanes;

inline void storeLanes(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

inline Lanes selectLanes(LaneBits mask, Lanes yes, Lanes no) {
  return reinterpret_cast<Lanes>((reinterpret_cast<LaneBits>(yes) & mask) | (reinterpret_cast<LaneBits>(no) & ~mask));
}

// settled, lane by lane.
inline Lanes settledLanes(Lanes v) {
  return selectLanes(v != v, Lanes{} + std::numeric_limits<double>::quiet_NaN(), v);
}

inline Lanes sqrtLanes(Lanes v) {
#if defined(__SSE2__)
  return _mm_sqrt_pd(v);
#else
  for (size_t i = 0; i < kLanes; ++i) v[i] = std::sqrt(v[i]);
  return v;
#endif
}

// row[j] = settled(row[j] / divisor), or of its square root when `root`.
void divideRow(double* row, size_t count, double divisor, bool root) {
  size_t j = 0;
  for (; j + kLanes <= count; j += kLanes) {
    Lanes q = loadLanes(row + j) / divisor;
    if (root) q = sqrtLanes(q);
    storeLanes(row + j, settledLanes(q));
  }
  for (; j < count; ++j) {
    const double q = row[j] / divisor;
    row[j] = settled(root ? std::sqrt(q) : q);
  }
}

// out[j] = rsiFrom(gains[j], losses[j], n).
void rsiRow(const double* gains, const double* losses, size_t count, double n, double* out) {
  size_t j = 0;
  for (; j + kLanes <= count; j += kLanes) {
    const Lanes up = loadLanes(gains + j);
    const Lanes down = loadLanes(losses + j);
    const Lanes averageGain = up / n;
    const Lanes averageLoss = down / n;
    const Lanes value = 100.0 - 100.0 / (averageGain / averageLoss + 1.0);
    storeLanes(out + j, selectLanes(down <= kNearZero, Lanes{} + 100.0, value));
  }
  for (; j < count; ++j) out[j] = rsiFrom(gains[j], losses[j], n);
}

// sums[j] = ((0 + v[j]) + v[j + 1]) + ... + v[j + n - 1] for j < count,
// each weighted by 1, 2, ..., n when `weighted`.
// Eight named accumulators: an array of them would live in memory.
struct Row {
  Lanes a0{}, a1{}, a2{}, a3{}, a4{}, a5{}, a6{}, a7{};

  // Adds (weight *) the kRow values from p, one to each element.
  void add(const double* p) {
    a0 += loadLanes(p);
    a1 += loadLanes(p + kLanes);
    a2 += loadLanes(p + 2 * kLanes);
    a3 += loadLanes(p + 3 * kLanes);
    a4 += loadLanes(p + 4 * kLanes);
    a5 += loadLanes(p + 5 * kLanes);
    a6 += loadLanes(p + 6 * kLanes);
    a7 += loadLanes(p + 7 * kLanes);
  }
  void addWeighted(double w, const double* p) {
    a0 += w * loadLanes(p);
    a1 += w * loadLanes(p + kLanes);
    a2 += w * loadLanes(p + 2 * kLanes);
    a3 += w * loadLanes(p + 3 * kLanes);
    a4 += w * loadLanes(p + 4 * kLanes);
    a5 += w * loadLanes(p + 5 * kLanes);
    a6 += w * loadLanes(p + 6 * kLanes);
    a7 += w * loadLanes(p + 7 * kLanes);
  }
  // Adds the square of each value from p less its element's center.
  void addSquares(const double* p, const Row& c) {
    const Lanes d0 = loadLanes(p) - c.a0;
    const Lanes d1 = loadLanes(p + kLanes) - c.a1;
    const Lanes d2 = loadLanes(p + 2 * kLanes) - c.a2;
    const Lanes d3 = loadLanes(p + 3 * kLanes) - c.a3;
    const Lanes d4 = loadLanes(p + 4 * kLanes) - c.a4;
    const Lanes d5 = loadLanes(p + 5 * kLanes) - c.a5;
    const Lanes d6 = loadLanes(p + 6 * kLanes) - c.a6;
    const Lanes d7 = loadLanes(p + 7 * kLanes) - c.a7;
    a0 += d0 * d0;
    a1 += d1 * d1;
    a2 += d2 * d2;
    a3 += d3 * d3;
    a4 += d4 * d4;
    a5 += d5 * d5;
    a6 += d6 * d6;
    a7 += d7 * d7;
  }
  void load(const double* p) {
    a0 = loadLanes(p);
    a1 = loadLanes(p + kLanes);
    a2 = loadLanes(p + 2 * kLanes);
    a3 = loadLanes(p + 3 * kLanes);
    a4 = loadLanes(p + 4 * kLanes);
    a5 = loadLanes(p + 5 * kLanes);
    a6 = loadLanes(p + 6 * kLanes);
    a7 = loadLanes(p + 7 * kLanes);
  }
  void store(double* p) const {
    storeLanes(p, a0);
    storeLanes(p + kLanes, a1);
    storeLanes(p + 2 * kLanes, a2);
    storeLanes(p + 3 * kLanes, a3);
    storeLanes(p + 4 * kLanes, a4);
    storeLanes(p + 5 * kLanes, a5);
    storeLanes(p + 6 * kLanes, a6);
    storeLanes(p + 7 * kLanes, a7);
  }
};

// sums[j] = ((0 + v[j]) + v[j + 1]) + ... + v[j + n - 1] for j < count,
// each value weighted by 1, 2, ..., n when `weighted`. Its start on a cache
// line of its own: the loops' place in the fetch blocks then does not move
// with the code linked before it (which moved the series nodes' figures by
// some 6%).
template <bool weighted>
[[gnu::aligned(64)]] void fullWindowSums(const double* v, size_t n, size_t count, double* sums) {
  size_t j = 0;
  for (; j + kRow <= count; j += kRow) {
    Row row;
    const double* p = v + j;
    for (size_t k = 0; k < n; ++k, ++p) {
      if constexpr (weighted) {
        row.addWeighted(static_cast<double>(k + 1), p);
      } else {
        row.add(p);
      }
    }
    row.store(sums + j);
  }
  for (; j < count; ++j) {
    double sum = 0.0;
    for (size_t k = 0; k < n; ++k) {
      if constexpr (weighted) {
        sum += static_cast<double>(k + 1) * v[j + k];
      } else {
        sum += v[j + k];
      }
    }
    sums[j] = sum;
  }
}

// sums[j] = sum of (v[j + k] - centers[j])^2 over k < n, in order.
void fullWindowSquares(const double* v, size_t n, size_t count, const double* centers, double* sums) {
  size_t j = 0;
  for (; j + kRow <= count; j += kRow) {
    Row center;
    center.load(centers + j);
    Row row;
    const double* p = v + j;
    for (size_t k = 0; k < n; ++k, ++p) row.addSquares(p, center);
    row.store(sums + j);
  }
  for (; j < count; ++j) {
    double sum = 0.0;
    for (size_t k = 0; k < n; ++k) {
      const double e = v[j + k] - centers[j];
      sum += e * e;
    }
    sums[j] = sum;
  }
}

// Elements 0 .. n - 2 of a windowed series, whose windows still grow,
// through the scalar kernel; gives n, the full windows' length.
template <double (*kernel)(const double*, size_t)>
size_t growingWindows(SeriesView series, int period, double* out) {
  const size_t n = windowLength(period, series.size());
  for (size_t i = 0; i + 1 < n; ++i) out[i] = kernel(series.data(), i + 1);
  return n;
}

// The means of the first `count` windows from the first value (count at
// most the full window's length) in one pass: the running sum is
// added in the order meanOf adds, so each has meanOf's bits.
void growingMeans(const double* x, size_t count, double* out) {
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) {
    sum += x[i];
    out[i] = settled(sum / static_cast<double>(i + 1));
  }
}

// stddevOf of the same windows from the first value around their means
// (growingMeans').
// Four windows at a time are summed in two vector lanes each, window i's
// sum taking value k for k <= i: every sum adds its own terms one by one in
// the order stddevOf does (from 0.0, value 0 first) and keeps its bits,
// while the sums stay in registers and their additions overlap. See
// KW_VEX_ENCODED_CLONE: the VEX encoding also drops the register copies
// that two-operand SSE code makes for every difference.
KW_VEX_ENCODED_CLONE void growingStddevs(const double* x, size_t count, const double* means, double* out) {
  static_assert(kLanes == 2);
  constexpr size_t kTile = 2 * kLanes;
  // Adds value k's square to the upper lane only: the lower window of the
  // pair ends just before it.
  const LaneBits upper{0, -1};
  for (size_t i0 = 0; i0 < count; i0 += kTile) {
    const size_t held = std::min(kTile, count - i0);
    // The last tile's windows beyond `count` sum padding, never stored.
    double centers[kTile] = {};
    std::copy(means + i0, means + i0 + held, centers);
    const Lanes m0 = loadLanes(centers);
    const Lanes m1 = loadLanes(centers + kLanes);
    Lanes s0{}, s1{};
    // Values every window of the tile holds.
    for (size_t k = 0; k <= i0; ++k) {
      const double value = x[k];
      const Lanes d0 = value - m0;
      const Lanes d1 = value - m1;
      s0 += d0 * d0;
      s1 += d1 * d1;
    }
    // Values i0 + 1 .. i0 + 3, which only the later windows hold (padding
    // past the data where the tile is).
    const auto valueAt = [&](size_t k) { return k < count ? x[k] : 0.0; };
    {
      const double value = valueAt(i0 + 1);
      const Lanes d0 = value - m0;
      const Lanes d1 = value - m1;
      s0 = selectLanes(upper, s0 + d0 * d0, s0);
      s1 += d1 * d1;
    }
    {
      const Lanes d1 = valueAt(i0 + 2) - m1;
      s1 += d1 * d1;
    }
    {
      const Lanes d1 = valueAt(i0 + 3) - m1;
      s1 = selectLanes(upper, s1 + d1 * d1, s1);
    }
    const double n = static_cast<double>(i0);
    double roots[kTile];
    storeLanes(roots, settledLanes(sqrtLanes(s0 / Lanes{n + 1.0, n + 2.0})));
    storeLanes(roots + kLanes, settledLanes(sqrtLanes(s1 / Lanes{n + 3.0, n + 4.0})));
    std::copy(roots, roots + held, out + i0);
  }
}

// The mean series: the growing windows through the scalar kernel, the full
// ones side by side. `out` already has the series' size.
void windowMeans(SeriesView series, int period, double* out) {
  const size_t length = series.size();
  if (length == 0) return;
  const size_t n = windowLength(period, length);
  const double* x = series.data();
  growingMeans(x, n - 1, out);
  const size_t full = length - (n - 1);
  double* sums = out + (n - 1);
  fullWindowSums<false>(x, n, full, sums);
  divideRow(sums, full, static_cast<double>(n), false);
}

// A working row of one routine call. Rows up to kKeptRow values are kept
// per thread (four slots) and reused: fresh rows of a long series are given
// back to the system when freed, and faulting them in again on every call
// costs more than the sums. Entries hold whatever the last call left.
constexpr size_t kKeptRow = size_t{1} << 16;

class WorkRow {
 public:
  WorkRow(int slot, size_t size) {
    thread_local std::vector<double> kept[4];
    std::vector<double>& row = size <= kKeptRow ? kept[slot] : own_;
    row.resize(size);
    data_ = row.data();
    size_ = size;
  }
  WorkRow(const WorkRow&) = delete;
  WorkRow& operator=(const WorkRow&) = delete;

  double* data() const { return data_; }
  size_t size() const { return size_; }
  double& operator[](size_t i) const { return data_[i]; }

 private:
  std::vector<double> own_;
  double* data_ = nullptr;
  size_t size_ = 0;
};

// Window sums over changes: entry k of `changes` stands for the change into
// element k (entry 0 is unused), and sums[i] for 1 <= i < length is the sum
// of its last min(period, i) entries up to i, taken in order. Gives n, the
// full windows' length; sums[0] is left as it is.
size_t changeSums(const WorkRow& changes, int period, double* sums) {
  const size_t length = changes.size();
  if (length < 2) return 0;
  const size_t n = windowLength(period, length - 1);
  for (size_t i = 1; i < n; ++i) {
    double sum = 0.0;
    for (size_t k = 1; k <= i; ++k) sum += changes[k];
    sums[i] = sum;
  }
  fullWindowSums<false>(changes.data() + 1, n, length - n, sums + n);
  return n;
}

// A series over changes from the window sums of `gains` (and of `losses`
// for the RSI): element i from 1 is their mean (ATR, no losses) or the RSI
// of both.
void changeWindows(const WorkRow& gains, const WorkRow* losses, int period, double* out) {
  const size_t length = gains.size();
  if (length < 2) return;
  if (!losses) {
    const size_t n = changeSums(gains, period, out);
    for (size_t i = 1; i < n; ++i) out[i] = settled(out[i] / static_cast<double>(i));
    divideRow(out + n, length - n, static_cast<double>(n), false);
    return;
  }
  const WorkRow up(2, length);
  const WorkRow down(3, length);
  const size_t n = changeSums(gains, period, up.data());
  changeSums(*losses, period, down.data());
  for (size_t i = 1; i < n; ++i) out[i] = rsiFrom(up[i], down[i], static_cast<double>(i));
  rsiRow(up.data() + n, down.data() + n, length - n, static_cast<double>(n), out + n);
}


// Expanding window extreme with a monotonic queue of candidate indices. It
// keeps equal values, so its front is the earliest extreme of the window:
// the element the scan keeps. NaN breaks the ordering the queue relies on;
// such a series is scanned window by window instead.
template <double (*scan)(const double*, size_t), typename Better>
RealSeries expandingExtreme(SeriesView series, int period, size_t room, Better better) {
  const size_t length = series.size();
  const double* x = series.data();
  if (std::any_of(series.begin(), series.end(), [](double v) { return std::isnan(v); })) {
    return expandingWindow<scan>(series, period, room);
  }
  RealSeries out = zeroSeries(length, room);
  std::vector<size_t> queue(length);
  size_t head = 0;
  size_t tail = 0;
  for (size_t i = 0; i < length; ++i) {
    while (tail > head && better(x[i], x[queue[tail - 1]])) --tail;
    queue[tail++] = i;
    const size_t start = i + 1 - windowLength(period, i + 1);
    while (queue[head] < start) ++head;
    out[i] = x[queue[head]];
  }
  return out;
}

}  // namespace

SeriesView tailWindow(SeriesView series, int period) { return tailOf(series, period); }

RealSeries zeroSeries(size_t length, size_t room) {
  RealSeries out;
  out.reserve(std::max(length, room));
  out.resize(length);
  return out;
}

double rangePosition(SeriesView window, double value) {
  if (window.empty()) return 50.0;
  const auto [hh, ll] = extremesOf(window.data(), window.size());
  const double range = hh - ll;
  return range > kNearZero ? std::clamp((value - ll) / range * 100.0, 0.0, 100.0) : 50.0;
}

double meanAbsoluteDeviation(SeriesView values, double center) {
  if (values.empty()) return 0.0;
  return absoluteDeviationSum(values.data(), values.size(), center) / static_cast<double>(values.size());
}

double cci(SeriesView series, int period) {
  if (series.empty()) return 0.0;
  const SeriesView w = tailOf(series, period);
  const double n = static_cast<double>(w.size());
  const double mean = meanOf(w.data(), w.size());
  const double md = absoluteDeviationSum(w.data(), w.size(), mean) / n * 0.015;
  return std::abs(md) > kNearZero ? (series.back() - mean) / md : 0.0;
}

double sma(SeriesView series, int period) { return tailKernel<meanOf>(series, period); }

RealSeries smaSeries(SeriesView series, int period, size_t room) {
  RealSeries out = zeroSeries(series.size(), room);
  windowMeans(series, period, out.data());
  return out;
}

KW_VEX_ENCODED_CLONE void emaSeriesFrom(SeriesView series, int period, size_t from, double previous, double* out) {
  const Ema step(period);
  double value = previous;  // unsettled (see Ema::raw)
  for (size_t i = from; i < series.size(); ++i) {
    if (i == 0) {
      value = series[0];
      out[0] = value;
      continue;
    }
    value = step.raw(series[i], value);
    out[i - from] = settled(value);
  }
}

RealSeries emaSeries(SeriesView series, int period, size_t room) {
  RealSeries out = zeroSeries(series.size(), room);
  emaSeriesFrom(series, period, 0, 0.0, out.data());
  return out;
}

double ema(SeriesView series, int period) {
  if (series.empty()) return 0.0;
  const Ema step(period);
  double value = series[0];  // unsettled after the first step (see Ema::raw)
  for (size_t i = 1; i < series.size(); ++i) value = step.raw(series[i], value);
  return series.size() > 1 ? settled(value) : value;
}

// The three averages advance side by side, so their chains overlap.
MacdAverages macdSeriesFrom(SeriesView series, int fastPeriod, int slowPeriod, int signalPeriod, size_t from,
                            MacdAverages previous, double* macdOut, double* signalOut, double* histOut) {
  const Ema fastStep(fastPeriod);
  const Ema slowStep(slowPeriod);
  const Ema signalStep(signalPeriod);
  MacdAverages a = previous;
  // The chains carry the unsettled averages (see Ema::raw); `a` holds them
  // settled, as each step settled them.
  double fast = a.fast;
  double slow = a.slow;
  double signal = a.signal;
  for (size_t i = from; i < series.size(); ++i) {
    a.beforeFast = a.fast;
    a.beforeSlow = a.slow;
    a.beforeSignal = a.signal;
    if (i == 0) {
      a.fast = fast = series[0];
      a.slow = slow = series[0];
      a.signal = signal = a.fast - a.slow;
    } else {
      fast = fastStep.raw(series[i], fast);
      slow = slowStep.raw(series[i], slow);
      a.fast = settled(fast);
      a.slow = settled(slow);
      signal = signalStep.raw(a.fast - a.slow, signal);
      a.signal = settled(signal);
    }
    const double macd = a.fast - a.slow;
    macdOut[i - from] = macd;
    signalOut[i - from] = a.signal;
    histOut[i - from] = macd - a.signal;
  }
  return a;
}

MacdLines macdSeries(SeriesView series, int fastPeriod, int slowPeriod, int signalPeriod) {
  const size_t length = series.size();
  MacdLines lines{RealSeries(length), RealSeries(length), RealSeries(length)};
  macdSeriesFrom(series, fastPeriod, slowPeriod, signalPeriod, 0, {}, lines.macd.data(), lines.signal.data(),
                 lines.hist.data());
  return lines;
}

// Element 0 is 0.0: one value has no change.
RealSeries atrSeries(SeriesView series, int period, size_t room) {
  const size_t length = series.size();
  RealSeries out = zeroSeries(length, room);
  if (length == 0) return out;
  const WorkRow changes(0, length);
  for (size_t k = 1; k < length; ++k) changes[k] = std::abs(series[k] - series[k - 1]);
  changeWindows(changes, nullptr, period, out.data());
  return out;
}

SupertrendBands supertrendFrom(SeriesView s, SeriesView a, double f, size_t from, SupertrendBands previous,
                               double trend, double* line, double* trends) {
  SupertrendBands bands = previous;
  for (size_t i = from; i < s.size(); ++i) {
    if (i == 0) {
      bands.upper = s[0] + a[0] * f;
      bands.lower = s[0] - a[0] * f;
      trend = 1.0;
    }
    const double pc = s[i == 0 ? 0 : i - 1];
    const double basicUpper = s[i] + a[i] * f;
    const double basicLower = s[i] - a[i] * f;
    const double finalUpper = pc <= bands.upper ? std::min(basicUpper, bands.upper) : basicUpper;
    const double finalLower = pc >= bands.lower ? std::max(basicLower, bands.lower) : basicLower;
    if (s[i] > finalUpper) {
      trend = 1.0;
    } else if (s[i] < finalLower) {
      trend = -1.0;
    }
    line[i - from] = trend == -1.0 ? finalUpper : finalLower;
    trends[i - from] = trend;
    bands.beforeUpper = bands.upper;
    bands.beforeLower = bands.lower;
    bands.upper = finalUpper;
    bands.lower = finalLower;
  }
  return bands;
}

double rsi(SeriesView series, int period) { return tailChangesKernel<rsiOf>(series, period, 50.0); }

void rsiHead(SeriesView series, int period, size_t count, double* out) {
  if (count == 0) return;
  out[0] = 50.0;
  // While its window still starts at the first value, an element's sums
  // are the last one's and one change more, added in rsiOf's order.
  const size_t growing = std::min(count, static_cast<size_t>(std::max(period, 1)) + 1);
  double gains = 0.0;
  double losses = 0.0;
  for (size_t i = 1; i < growing; ++i) {
    const double d = series[i] - series[i - 1];
    gains += d >= 0.0 ? d : 0.0;
    losses += d < 0.0 ? -d : 0.0;
    out[i] = rsiFrom(gains, losses, static_cast<double>(i));
  }
  for (size_t i = std::max<size_t>(growing, 1); i < count; ++i) out[i] = rsi(series.first(i + 1), period);
}

// The gains and losses as two rows whose window sums are the kernel's sums:
// a change that is no gain adds +0.0 to a sum that is never -0.0, which
// leaves its bits, and a NaN change is neither.
RealSeries rsiSeries(SeriesView series, int period, size_t room) {
  const size_t length = series.size();
  RealSeries out = zeroSeries(length, room);
  if (length == 0) return out;
  out[0] = 50.0;
  const WorkRow gains(0, length);
  const WorkRow losses(1, length);
  for (size_t k = 1; k < length; ++k) {
    const double d = series[k] - series[k - 1];
    gains[k] = d >= 0.0 ? d : 0.0;
    losses[k] = d < 0.0 ? -d : 0.0;
  }
  changeWindows(gains, &losses, period, out.data());
  return out;
}

double stddev(SeriesView series, int period) { return tailKernel<stddevOf>(series, period); }

void smaHead(SeriesView series, int period, size_t count, double* out) {
  // The windows that still grow and the first full one start at the first
  // value.
  const size_t growing = std::min(count, windowLength(period, series.size()));
  growingMeans(series.data(), growing, out);
  for (size_t i = growing; i < count; ++i) out[i] = sma(series.first(i + 1), period);
}

double stddevAround(SeriesView series, int period, double mean) {
  if (series.empty()) return 0.0;
  const SeriesView w = tailOf(series, period);
  return stddevAroundOf(w.data(), w.size(), mean);
}

void stddevHead(SeriesView series, int period, size_t count, double* out) {
  const WorkRow means(0, count);
  smaHead(series, period, count, means.data());
  stddevHeadAround(series, period, count, means.data(), out);
}

void stddevHeadAround(SeriesView series, int period, size_t count, const double* means, double* out) {
  const size_t growing = std::min(count, windowLength(period, series.size()));
  growingStddevs(series.data(), growing, means, out);
  for (size_t i = growing; i < count; ++i) out[i] = stddevAround(series.first(i + 1), period, means[i]);
}

RealSeries rollingStddevSeries(SeriesView series, int period, size_t room) {
  const WorkRow means(0, series.size());
  windowMeans(series, period, means.data());
  return rollingStddevSeriesAround(series, period, SeriesView(means.data(), means.size()), room);
}

RealSeries rollingStddevSeriesAround(SeriesView series, int period, SeriesView means, size_t room) {
  const size_t length = series.size();
  RealSeries out = zeroSeries(length, room);
  if (length == 0) return out;
  const size_t n = windowLength(period, length);
  growingStddevs(series.data(), n - 1, means.data(), out.data());
  const size_t full = length - (n - 1);
  double* sums = out.data() + (n - 1);
  fullWindowSquares(series.data(), n, full, means.data() + (n - 1), sums);
  divideRow(sums, full, static_cast<double>(n), true);
  return out;
}

double highestValue(SeriesView series, int period) { return tailKernel<maxScan>(series, period); }

double lowestValue(SeriesView series, int period) { return tailKernel<minScan>(series, period); }

Extremes windowExtremes(SeriesView series, int period) {
  if (series.empty()) return {};
  const SeriesView w = tailOf(series, period);
  return extremesOf(w.data(), w.size());
}

RealSeries highestSeries(SeriesView series, int period, size_t room) {
  return expandingExtreme<maxScan>(series, period, room, [](double a, double b) { return a > b; });
}

RealSeries lowestSeries(SeriesView series, int period, size_t room) {
  return expandingExtreme<minScan>(series, period, room, [](double a, double b) { return a < b; });
}

double vwapApprox(SeriesView series, int period) { return tailKernel<weightedMeanOf>(series, period); }

RealSeries vwapApproxSeries(SeriesView series, int period, size_t room) {
  const size_t length = series.size();
  RealSeries out = zeroSeries(length, room);
  if (length == 0) return out;
  const size_t n = growingWindows<weightedMeanOf>(series, period, out.data());
  const double* x = series.data();
  // Every full window has the same weights, summed as the kernel sums them.
  double weights = 0.0;
  for (size_t k = 0; k < n; ++k) weights += static_cast<double>(k + 1);
  const size_t full = length - (n - 1);
  double* sums = out.data() + (n - 1);
  fullWindowSums<true>(x, n, full, sums);
  divideRow(sums, full, weights, false);
  return out;
}

namespace {

// One element of the adaptive average after the one before it.
struct Kama {
  Kama(int erPeriod, int fastPeriod, int slowPeriod)
      : e(static_cast<size_t>(std::max(erPeriod, 1))),
        fastSc(2.0 / static_cast<double>(std::max(fastPeriod, 1) + 1)),
        slowSc(2.0 / (static_cast<double>(std::max(slowPeriod, std::max(fastPeriod, 1) + 1)) + 1.0)) {}
  // Where the efficiency ratio's window of element i starts.
  size_t start(size_t i) const { return i > e ? i - e : 0; }
  // `volatility`: the sum of the absolute changes into elements
  // start(i) + 1 .. i, in order.
  double operator()(double previous, const double* x, size_t i, double volatility) const {
    const double change = std::abs(x[i] - x[start(i)]);
    const double er = volatility <= kNearZero ? 0.0 : change / volatility;
    const double root = er * (fastSc - slowSc) + slowSc;
    const double sc = root * root;
    return settled(previous + sc * (x[i] - previous));
  }
  size_t e;
  double fastSc, slowSc;
};

}  // namespace

RealSeries kamaSeries(SeriesView series, int erPeriod, int fastPeriod, int slowPeriod, size_t room) {
  RealSeries out = zeroSeries(series.size(), room);
  kamaSeriesInto(series, erPeriod, fastPeriod, slowPeriod, out.data());
  return out;
}

void kamaSeriesInto(SeriesView series, int erPeriod, int fastPeriod, int slowPeriod, double* out) {
  const size_t length = series.size();
  if (length == 0) return;
  const Kama step(erPeriod, fastPeriod, slowPeriod);
  const double* x = series.data();
  const WorkRow changes(0, length);
  for (size_t k = 1; k < length; ++k) changes[k] = std::abs(x[k] - x[k - 1]);
  const WorkRow volatilities(1, length);
  changeSums(changes, static_cast<int>(step.e), volatilities.data());
  out[0] = x[0];
  for (size_t i = 1; i < length; ++i) out[i] = step(out[i - 1], x, i, volatilities[i]);
}

void kamaSeriesFrom(SeriesView series, int erPeriod, int fastPeriod, int slowPeriod, size_t from, double previous,
                    double* out) {
  const Kama step(erPeriod, fastPeriod, slowPeriod);
  const double* x = series.data();
  double value = previous;
  for (size_t i = from; i < series.size(); ++i) {
    if (i == 0) {
      value = x[0];
    } else {
      // The sum changeSums takes for the element, from 0.0 in order.
      double volatility = 0.0;
      for (size_t k = step.start(i) + 1; k <= i; ++k) volatility += std::abs(x[k] - x[k - 1]);
      value = step(value, x, i, volatility);
    }
    out[i - from] = value;
  }
}

double adxApprox(SeriesView series, int period) {
  const size_t length = series.size();
  if (length <= 2) return 0.0;
  const size_t n = std::min(static_cast<size_t>(std::max(period, 2)), length - 1);
  double total = 0.0;
  double up = 0.0;
  double down = 0.0;
  for (size_t i = length - n; i < length; ++i) {
    const double d = series[i] - series[i - 1];
    total += std::abs(d);
    if (d > 0.0) {
      up += d;
    } else if (d <= 0.0) {
      down += std::abs(d);
    }
  }
  if (total <= kNearZero) return 0.0;
  const double plus = 100.0 * up / total;
  const double minus = 100.0 * down / total;
  if (plus + minus <= kNearZero) return 0.0;
  return std::clamp(100.0 * std::abs(plus - minus) / (plus + minus), 0.0, 100.0);
}

namespace {

// Two doubles worked on as one SSE2 register where there is one: each lane
// takes the same operations in the same order as the scalar code, so the
// bits are the same, and the two divisions cost one.
struct LanePair {
#if defined(__SSE2__)
  __m128d v;
  LanePair(double a, double b) : v(_mm_set_pd(b, a)) {}
  explicit LanePair(__m128d lanes) : v(lanes) {}
  double first() const { return _mm_cvtsd_f64(v); }
  double second() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
  friend LanePair operator+(LanePair a, LanePair b) { return LanePair(_mm_add_pd(a.v, b.v)); }
  friend LanePair operator-(LanePair a, LanePair b) { return LanePair(_mm_sub_pd(a.v, b.v)); }
  friend LanePair operator*(LanePair a, LanePair b) { return LanePair(_mm_mul_pd(a.v, b.v)); }
  friend LanePair operator/(LanePair a, LanePair b) { return LanePair(_mm_div_pd(a.v, b.v)); }
  // Each lane where it exceeds both the other's lane and 0.0, else +0.0 (a
  // NaN compares false): two compares and a mask instead of branches.
  LanePair keptAbove(LanePair other) const {
    const __m128d above = _mm_and_pd(_mm_cmpgt_pd(v, other.v), _mm_cmpgt_pd(v, _mm_setzero_pd()));
    return LanePair(_mm_and_pd(v, above));
  }
#else
  double a, b;
  LanePair(double x, double y) : a(x), b(y) {}
  double first() const { return a; }
  double second() const { return b; }
  friend LanePair operator+(LanePair x, LanePair y) { return {x.a + y.a, x.b + y.b}; }
  friend LanePair operator-(LanePair x, LanePair y) { return {x.a - y.a, x.b - y.b}; }
  friend LanePair operator*(LanePair x, LanePair y) { return {x.a * y.a, x.b * y.b}; }
  friend LanePair operator/(LanePair x, LanePair y) { return {x.a / y.a, x.b / y.b}; }
  LanePair keptAbove(LanePair other) const {
    return {a > other.a && a > 0.0 ? a : 0.0, b > other.b && b > 0.0 ? b : 0.0};
  }
#endif
};

}  // namespace

// See KW_VEX_ENCODED_CLONE: the recurrence below is a chain of divisions.
KW_VEX_ENCODED_CLONE double adx(SeriesView close, SeriesView high, SeriesView low, int period) {
  const size_t m = std::min({close.size(), high.size(), low.size()});
  if (m < 3) return 0.0;
  const int n = std::clamp(period, 2, 300);
  const size_t un = static_cast<size_t>(n);
  const double dn = static_cast<double>(n);
  if (m - 1 < un) return adxApprox(close, n);

  // One pass over the bars in stretches: the first n directional values
  // seed the sums, every later one updates them the Wilder way; each bar
  // from the nth on yields one DX, the first n of them summed and every
  // later one averaged in. The stretches run apart, so no bar tells which
  // one it is in. The +DM and -DM sums travel as one pair, and so do the
  // two directional indices taken from them; the loop is bound by its
  // divisions.
  const LanePair periods(dn, dn);
  const LanePair hundreds(100.0, 100.0);
  double trSum = 0.0;
  LanePair dmSums(0.0, 0.0);  // +DM, -DM
  // The true range and the +DM and -DM of bar i.
  const auto moves = [&](size_t i) {
    const double up = high[i] - high[i - 1];
    const double down = low[i - 1] - low[i];
    // +DM and -DM: each move where it beats the other and is positive. Up
    // and down win about as often on real prices, so a branch on them would
    // be guessed wrong every other bar.
    const LanePair dm = LanePair(up, down).keptAbove(LanePair(down, up));
    const double tr = std::max({high[i] - low[i], std::abs(high[i] - close[i - 1]), std::abs(low[i] - close[i - 1])});
    return std::pair(tr, dm);
  };
  // The DX of the sums as they stand.
  const auto dx = [&] {
    if (!(trSum > kNearZero)) return 0.0;
    const LanePair di = hundreds * dmSums / LanePair(trSum, trSum);
    const double plusDi = di.first();
    const double minusDi = di.second();
    return plusDi + minusDi <= kNearZero
               ? 0.0
               : std::clamp(100.0 * std::abs(plusDi - minusDi) / (plusDi + minusDi), 0.0, 100.0);
  };
  // Bar i's moves smoothed into the sums, and the DX they then give.
  const auto smoothedDx = [&](size_t i) {
    const auto [tr, dm] = moves(i);
    trSum = trSum - trSum / dn + tr;
    dmSums = dmSums - dmSums / periods + dm;
    return dx();
  };
  for (size_t i = 1; i <= un; ++i) {
    const auto [tr, dm] = moves(i);
    trSum += tr;
    dmSums = dmSums + dm;
  }
  double dxSum = dx();
  size_t i = un + 1;
  for (; i < m && i < 2 * un; ++i) dxSum += smoothedDx(i);
  if (const size_t dxCount = i - un; dxCount < un) return dxSum / static_cast<double>(dxCount);
  double average = dxSum / dn;
  for (; i < m; ++i) average = (average * (dn - 1.0) + smoothedDx(i)) / dn;
  return std::clamp(average, 0.0, 100.0);
}

double chop(SeriesView close, SeriesView high, SeriesView low, int period) {
  const size_t length = close.size();
  if (length < 2) return 50.0;
  const size_t n = std::min(static_cast<size_t>(std::max(period, 2)), length);
  const size_t start = length - n;
  auto highAt = [&](size_t i) { return i < high.size() ? high[i] : close[i]; };
  auto lowAt = [&](size_t i) { return i < low.size() ? low[i] : close[i]; };
  double highest = highAt(start);
  double lowest = lowAt(start);
  double sum = 0.0;
  for (size_t i = start; i < length; ++i) {
    const double h = highAt(i);
    const double l = lowAt(i);
    highest = std::max(highest, h);
    lowest = std::min(lowest, l);
    const double pc = close[i == 0 ? 0 : i - 1];
    sum += std::max({h - l, std::abs(h - pc), std::abs(l - pc)});
  }
  const double range = highest - lowest;
  if (range <= kNearZero || sum <= kNearZero) return 100.0;
  return std::clamp(100.0 * std::log10(sum / range) / std::log10(static_cast<double>(n)), 0.0, 100.0);
}

Value indicatorSeriesValue(RealSeries series, double fallback) {
  return sharedSeriesValue(Value(std::move(series)), fallback);
}

Value sharedSeriesValue(const Value& series, double fallback) {
  ValueMap map;
  map.reserve(2);
  map.insert_or_assign(QStringLiteral("value"), Value(lastValue(series.asRealSeries(), fallback)));
  map.insert_or_assign(QStringLiteral("series"), series);
  return Value(std::move(map));
}

Value channelValue(RealSeries upper, RealSeries middle, RealSeries lower) {
  return sharedChannelValue(Value(std::move(upper)), Value(std::move(middle)), Value(std::move(lower)));
}

Value sharedChannelValue(const Value& upper, const Value& middle, const Value& lower) {
  return Value::object({{QStringLiteral("upper"), sharedSeriesValue(upper)},
                        {QStringLiteral("middle"), sharedSeriesValue(middle)},
                        {QStringLiteral("lower"), sharedSeriesValue(lower)}});
}

void fillBands(const double* middle, const double* width, double multiplier, double* upper, double* lower,
               size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const double w = width[i] * multiplier;
    lower[i] = middle[i] - w;
    upper[i] = middle[i] + w;
  }
}

Value bandsValue(RealSeries middle, RealSeries width, double multiplier) {
  // The width series becomes the upper band in place.
  RealSeries& upper = width;
  RealSeries lower(upper.size());
  fillBands(middle.data(), upper.data(), multiplier, upper.data(), lower.data(), 0, middle.size());
  return channelValue(std::move(upper), std::move(middle), std::move(lower));
}

}  // namespace kw::indicators
