#include "blueprint_core/indicators/indicator_utils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace kw::indicators {
namespace {

// Window length of a period over `length` values: min(max(period, 1), length).
size_t windowLength(int period, size_t length) { return std::min(static_cast<size_t>(std::max(period, 1)), length); }

// The kernels below are the single place where each formula is written. The
// single-value routines apply them to the tail of the series, the expanding
// routines to the tail of each prefix, so both give the same bits.

double meanOf(const double* x, size_t n) {
  double sum = 0.0;
  for (size_t k = 0; k < n; ++k) sum += x[k];
  return sum / static_cast<double>(n);
}

double stddevOf(const double* x, size_t n) {
  const double mean = meanOf(x, n);
  double sum = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const double d = x[k] - mean;
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(n));
}

// Mean of the n absolute changes among the n + 1 values from x.
double meanAbsChangeOf(const double* x, size_t n) {
  double sum = 0.0;
  for (size_t k = 1; k <= n; ++k) sum += std::abs(x[k] - x[k - 1]);
  return sum / static_cast<double>(n);
}

// RSI of the n changes among the n + 1 values from x; a NaN change counts
// as neither gain nor loss. Neighbouring windows share all but one change,
// so the branches predict well and each change feeds one sum only.
inline double rsiOf(const double* x, size_t n) {
  double gains = 0.0;
  double losses = 0.0;
  for (size_t k = 1; k <= n; ++k) {
    const double d = x[k] - x[k - 1];
    if (d >= 0.0) {
      gains += d;
    } else if (d < 0.0) {
      losses -= d;
    }
  }
  if (losses <= kNearZero) return 100.0;
  const double averageGain = gains / static_cast<double>(n);
  const double averageLoss = losses / static_cast<double>(n);
  return 100.0 - 100.0 / (averageGain / averageLoss + 1.0);
}

double weightedMeanOf(const double* x, size_t n) {
  double weighted = 0.0;
  double weights = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const double w = static_cast<double>(k + 1);
    weighted += w * x[k];
    weights += w;
  }
  return weighted / weights;
}

// First element, replaced only by a strictly larger (smaller) one.
double maxScan(const double* x, size_t n) {
  double best = x[0];
  for (size_t k = 1; k < n; ++k) {
    if (x[k] > best) best = x[k];
  }
  return best;
}

double minScan(const double* x, size_t n) {
  double best = x[0];
  for (size_t k = 1; k < n; ++k) {
    if (x[k] < best) best = x[k];
  }
  return best;
}

// The kernel over the window the single-value routines take; 0.0 for no data.
template <double (*kernel)(const double*, size_t)>
double tailKernel(SeriesView series, int period) {
  if (series.empty()) return 0.0;
  const SeriesView w = tailWindow(series, period);
  return kernel(w.data(), w.size());
}

// Element i = kernel over the window that the single-value routine would
// take from the first i + 1 elements.
template <double (*kernel)(const double*, size_t)>
RealSeries expandingWindow(SeriesView series, int period) {
  RealSeries out(series.size());
  const double* x = series.data();
  for (size_t i = 0; i < series.size(); ++i) {
    const size_t n = windowLength(period, i + 1);
    out[i] = kernel(x + i + 1 - n, n);
  }
  return out;
}

// The same for the kernels over changes, which take the n + 1 values that
// hold a window's n changes; `single` stands where there is no change.
template <double (*kernel)(const double*, size_t)>
double tailChangesKernel(SeriesView series, int period, double single) {
  const size_t length = series.size();
  if (length < 2) return single;
  const size_t n = windowLength(period, length - 1);
  return kernel(series.data() + (length - 1 - n), n);
}

template <double (*kernel)(const double*, size_t)>
RealSeries expandingChanges(SeriesView series, int period, double single) {
  RealSeries out(series.size());
  if (series.empty()) return out;
  out[0] = single;
  const double* x = series.data();
  for (size_t i = 1; i < series.size(); ++i) {
    const size_t n = windowLength(period, i);
    out[i] = kernel(x + (i - n), n);
  }
  return out;
}

// Expanding window extreme with a monotonic queue of candidate indices. It
// keeps equal values, so its front is the earliest extreme of the window:
// the element the scan keeps. NaN breaks the ordering the queue relies on;
// such a series is scanned window by window instead.
template <double (*scan)(const double*, size_t), typename Better>
RealSeries expandingExtreme(SeriesView series, int period, Better better) {
  const size_t length = series.size();
  const double* x = series.data();
  if (std::any_of(series.begin(), series.end(), [](double v) { return std::isnan(v); })) {
    return expandingWindow<scan>(series, period);
  }
  RealSeries out(length);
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

SeriesView tailWindow(SeriesView series, int period) {
  const size_t n = windowLength(period, series.size());
  return series.subspan(series.size() - n, n);
}

double lastValue(SeriesView series, double fallback) { return series.empty() ? fallback : series.back(); }

double rangePosition(SeriesView window, double value) {
  if (window.empty()) return 50.0;
  const double hh = maxScan(window.data(), window.size());
  const double ll = minScan(window.data(), window.size());
  const double range = hh - ll;
  return range > kNearZero ? std::clamp((value - ll) / range * 100.0, 0.0, 100.0) : 50.0;
}

std::optional<double> valueStepsBack(SeriesView series, int steps) {
  const size_t back = static_cast<size_t>(steps);
  if (steps < 0 || back >= series.size()) return std::nullopt;
  return series[series.size() - back - 1];
}

double safeDivide(double numerator, double denominator) {
  return std::abs(denominator) <= kNearZero ? 0.0 : numerator / denominator;
}

double meanAbsoluteDeviation(SeriesView values, double center) {
  if (values.empty()) return 0.0;
  double sum = 0.0;
  for (double v : values) sum += std::abs(v - center);
  return sum / static_cast<double>(values.size());
}

double sma(SeriesView series, int period) { return tailKernel<meanOf>(series, period); }

RealSeries smaSeries(SeriesView series, int period) { return expandingWindow<meanOf>(series, period); }

RealSeries emaSeries(SeriesView series, int period) {
  RealSeries out(series.size());
  if (series.empty()) return out;
  const double alpha = 2.0 / (static_cast<double>(std::max(period, 1)) + 1.0);
  const double keep = 1.0 - alpha;
  double value = series[0];
  out[0] = value;
  for (size_t i = 1; i < series.size(); ++i) {
    value = series[i] * alpha + value * keep;
    out[i] = value;
  }
  return out;
}

double ema(SeriesView series, int period) {
  if (series.empty()) return 0.0;
  const double alpha = 2.0 / (static_cast<double>(std::max(period, 1)) + 1.0);
  const double keep = 1.0 - alpha;
  double value = series[0];
  for (size_t i = 1; i < series.size(); ++i) value = series[i] * alpha + value * keep;
  return value;
}

double atr(SeriesView series, int period) { return tailChangesKernel<meanAbsChangeOf>(series, period, 0.0); }

// Element 0 is 0.0: one value has no change.
RealSeries atrSeries(SeriesView series, int period) { return expandingChanges<meanAbsChangeOf>(series, period, 0.0); }

double rsi(SeriesView series, int period) { return tailChangesKernel<rsiOf>(series, period, 50.0); }

RealSeries rsiSeries(SeriesView series, int period) { return expandingChanges<rsiOf>(series, period, 50.0); }

double stddev(SeriesView series, int period) { return tailKernel<stddevOf>(series, period); }

RealSeries rollingStddevSeries(SeriesView series, int period) { return expandingWindow<stddevOf>(series, period); }

double highestValue(SeriesView series, int period) { return tailKernel<maxScan>(series, period); }

double lowestValue(SeriesView series, int period) { return tailKernel<minScan>(series, period); }

RealSeries highestSeries(SeriesView series, int period) {
  return expandingExtreme<maxScan>(series, period, [](double a, double b) { return a > b; });
}

RealSeries lowestSeries(SeriesView series, int period) {
  return expandingExtreme<minScan>(series, period, [](double a, double b) { return a < b; });
}

double vwapApprox(SeriesView series, int period) { return tailKernel<weightedMeanOf>(series, period); }

RealSeries vwapApproxSeries(SeriesView series, int period) { return expandingWindow<weightedMeanOf>(series, period); }

RealSeries kamaSeries(SeriesView series, int erPeriod, int fastPeriod, int slowPeriod) {
  RealSeries out(series.size());
  if (series.empty()) return out;
  const int e = std::max(erPeriod, 1);
  const int f = std::max(fastPeriod, 1) + 1;
  const int s = std::max(slowPeriod, f);
  const double fastSc = 2.0 / static_cast<double>(f);
  const double slowSc = 2.0 / (static_cast<double>(s) + 1.0);
  const double* x = series.data();
  out[0] = x[0];
  for (size_t i = 1; i < series.size(); ++i) {
    const size_t start = i > static_cast<size_t>(e) ? i - static_cast<size_t>(e) : 0;
    const double change = std::abs(x[i] - x[start]);
    double volatility = 0.0;
    for (size_t j = start + 1; j <= i; ++j) volatility += std::abs(x[j] - x[j - 1]);
    const double er = volatility <= kNearZero ? 0.0 : change / volatility;
    const double root = er * (fastSc - slowSc) + slowSc;
    const double sc = root * root;
    out[i] = out[i - 1] + sc * (x[i] - out[i - 1]);
  }
  return out;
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

double adx(SeriesView close, SeriesView high, SeriesView low, int period) {
  const size_t m = std::min({close.size(), high.size(), low.size()});
  if (m < 3) return 0.0;
  const int n = std::clamp(period, 2, 300);
  const size_t un = static_cast<size_t>(n);
  const double dn = static_cast<double>(n);
  if (m - 1 < un) return adxApprox(close, n);

  // One pass over the bars: the first n directional values seed the sums,
  // every later one updates them the Wilder way, and each position from
  // n - 1 on yields one DX.
  double trSum = 0.0;
  double plusSum = 0.0;
  double minusSum = 0.0;
  size_t dxCount = 0;
  double dxSum = 0.0;
  double average = 0.0;
  for (size_t i = 1; i < m; ++i) {
    const size_t j = i - 1;
    const double up = high[i] - high[i - 1];
    const double down = low[i - 1] - low[i];
    const double plusDm = up > down && up > 0.0 ? up : 0.0;
    const double minusDm = down > up && down > 0.0 ? down : 0.0;
    const double tr = std::max({high[i] - low[i], std::abs(high[i] - close[i - 1]), std::abs(low[i] - close[i - 1])});
    if (j < un) {
      trSum += tr;
      plusSum += plusDm;
      minusSum += minusDm;
      if (j < un - 1) continue;
    } else {
      trSum = trSum - trSum / dn + tr;
      plusSum = plusSum - plusSum / dn + plusDm;
      minusSum = minusSum - minusSum / dn + minusDm;
    }
    double dx = 0.0;
    if (trSum > kNearZero) {
      const double plusDi = 100.0 * plusSum / trSum;
      const double minusDi = 100.0 * minusSum / trSum;
      dx = plusDi + minusDi <= kNearZero
               ? 0.0
               : std::clamp(100.0 * std::abs(plusDi - minusDi) / (plusDi + minusDi), 0.0, 100.0);
    }
    ++dxCount;
    if (dxCount < un) {
      dxSum += dx;
    } else if (dxCount == un) {
      dxSum += dx;
      average = dxSum / dn;
    } else {
      average = (average * (dn - 1.0) + dx) / dn;
    }
  }
  if (dxCount == 0) return 0.0;
  if (dxCount < un) return dxSum / static_cast<double>(dxCount);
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
