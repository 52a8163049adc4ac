#pragma once

// Series mathematics shared by the indicator evaluators. Every routine takes
// plain values, changes none of its arguments, never fails and has a fixed
// answer for short or empty data, so a node produces numbers from its first
// bar on. Several classic indicators appear here in the system's simplified
// single-series forms (an average change of closes for ATR, a linearly
// weighted mean for "VWAP"); the strategies are tuned on these forms.
//
// A routine whose name ends in Series (kamaSeries and emaSeries aside)
// returns, at element i, exactly what the single-value routine gives for the
// first i + 1 elements. They compute each element over its own window without
// copying prefixes, with the same arithmetic in the same order, so the two
// agree to the last bit and signal crossings never depend on which was used.
// Each also takes `room`: the series comes in a block with room for that
// many elements in all, so that a caller who goes on appending to it (a
// prepared node's kept output, one bar a step) does not move it whole to a
// larger block at the first of them. The elements are the same.

#include "foundation/value.h"

#include <cmath>
#include <optional>
#include <span>

namespace kw::indicators {

using SeriesView = std::span<const double>;

// Divisors and ranges at most this far from zero count as zero.
inline constexpr double kNearZero = 1e-7;

// The last min(max(period, 1), length) elements, as a view into `series`.
SeriesView tailWindow(SeriesView series, int period);
// `length` zeros in a block with room for `room` elements in all (none
// beyond them when `room` is smaller).
RealSeries zeroSeries(size_t length, size_t room);
// The small reads below are inline: the single-value kernels run them on
// every step, and out of line each is a call and a round trip through memory
// for what is one load or one division.
inline double lastValue(SeriesView series, double fallback = 0.0) { return series.empty() ? fallback : series.back(); }
// 0.0 when |denominator| <= kNearZero.
inline double safeDivide(double numerator, double denominator) {
  return std::abs(denominator) <= kNearZero ? 0.0 : numerator / denominator;
}
// Where `value` stands between the window's lowest and highest value, in
// percent and clamped to 0..100; 50.0 for a flat or empty window.
double rangePosition(SeriesView window, double value);
// The element `steps` before the last one; none when the series is shorter.
inline std::optional<double> valueStepsBack(SeriesView series, int steps) {
  const size_t back = static_cast<size_t>(steps);
  if (steps < 0 || back >= series.size()) return std::nullopt;
  return series[series.size() - back - 1];
}
// Mean of |x - center|; 0.0 for no values.
double meanAbsoluteDeviation(SeriesView values, double center);
// The commodity channel index of the tail window: the last value's distance
// from the window's mean (sma) over 0.015 times the mean absolute deviation
// from it; 0.0 when that is near zero or `series` is empty.
double cci(SeriesView series, int period);

double sma(SeriesView series, int period);
RealSeries smaSeries(SeriesView series, int period, size_t room);
inline RealSeries smaSeries(SeriesView series, int period) { return smaSeries(series, period, 0); }

// Seeded with the first element; alpha = 2 / (max(period, 1) + 1).
double ema(SeriesView series, int period);
RealSeries emaSeries(SeriesView series, int period, size_t room);
inline RealSeries emaSeries(SeriesView series, int period) { return emaSeries(series, period, 0); }
// Elements [from, size) of emaSeries(series, period), given its element
// from - 1 (`previous`, unread for from 0), written to out[0, size - from):
// the same bits as the whole series has there.
void emaSeriesFrom(SeriesView series, int period, size_t from, double previous, double* out);

// fast EMA - slow EMA, its EMA over signalPeriod, and their difference: each
// element as emaSeries gives it.
struct MacdLines {
  RealSeries macd;
  RealSeries signal;
  RealSeries hist;
};
MacdLines macdSeries(SeriesView series, int fastPeriod, int slowPeriod, int signalPeriod);
// The three averages after an element, and after the one before it.
struct MacdAverages {
  double fast = 0.0, slow = 0.0, signal = 0.0;
  double beforeFast = 0.0, beforeSlow = 0.0, beforeSignal = 0.0;
  MacdAverages before() const { return {beforeFast, beforeSlow, beforeSignal, 0.0, 0.0, 0.0}; }
};
// The lines' elements [from, size) given the averages after element
// from - 1 (unread for from 0), written to the outputs from their first
// element: the same bits as macdSeries has there. Gives the averages after
// the last element.
MacdAverages macdSeriesFrom(SeriesView series, int fastPeriod, int slowPeriod, int signalPeriod, size_t from,
                            MacdAverages previous, double* macd, double* signal, double* hist);

// atr(series, period), the plain mean of the absolute changes over the
// last `period` steps, is in line in indicator_tail_scans.h.
RealSeries atrSeries(SeriesView series, int period, size_t room);
inline RealSeries atrSeries(SeriesView series, int period) { return atrSeries(series, period, 0); }

// The supertrend's final bands after an element, and after the one before.
struct SupertrendBands {
  double upper = 0.0, lower = 0.0;
  double beforeUpper = 0.0, beforeLower = 0.0;
  SupertrendBands before() const { return {beforeUpper, beforeLower, 0.0, 0.0}; }
};
// The supertrend of `series` with its ATR series `atr` (atrSeries at the
// node's period) and `multiplier`, at elements [from, size): given the
// bands and the trend after element from - 1 (unread for from 0), writes
// the line (the upper band in a down trend, else the lower) and the trend
// (1 or -1) from their first element, and gives the bands after the last.
SupertrendBands supertrendFrom(SeriesView series, SeriesView atr, double multiplier, size_t from,
                               SupertrendBands previous, double trend, double* line, double* trends);

// Plain averages of gains and losses over the window; 50.0 below two values,
// 100.0 when there is no loss.
double rsi(SeriesView series, int period);
RealSeries rsiSeries(SeriesView series, int period, size_t room);
inline RealSeries rsiSeries(SeriesView series, int period) { return rsiSeries(series, period, 0); }

// Population standard deviation of the window.
double stddev(SeriesView series, int period);
// The same given the window's mean, which must be sma(series, period).
double stddevAround(SeriesView series, int period, double mean);
RealSeries rollingStddevSeries(SeriesView series, int period, size_t room);
inline RealSeries rollingStddevSeries(SeriesView series, int period) { return rollingStddevSeries(series, period, 0); }
// The same around `means`, which must be smaSeries(series, period).
RealSeries rollingStddevSeriesAround(SeriesView series, int period, SeriesView means, size_t room);
inline RealSeries rollingStddevSeriesAround(SeriesView series, int period, SeriesView means) {
  return rollingStddevSeriesAround(series, period, means, 0);
}
// The first `count` elements (count <= size) of smaSeries(series, period),
// rollingStddevSeries(series, period) and rsiSeries(series, period), written
// to out[0, count): what a window that moved on recomputes, its growing
// windows in one pass.
void smaHead(SeriesView series, int period, size_t count, double* out);
void stddevHead(SeriesView series, int period, size_t count, double* out);
void rsiHead(SeriesView series, int period, size_t count, double* out);
// stddevHead given the first `count` elements of smaSeries(series, period).
void stddevHeadAround(SeriesView series, int period, size_t count, const double* means, double* out);

double highestValue(SeriesView series, int period);
double lowestValue(SeriesView series, int period);
// highestValue and lowestValue of the same window, in one scan.
struct Extremes {
  double highest = 0.0;
  double lowest = 0.0;
};
Extremes windowExtremes(SeriesView series, int period);
// williamsR(series, period) is in line in indicator_tail_scans.h.
RealSeries highestSeries(SeriesView series, int period, size_t room);
inline RealSeries highestSeries(SeriesView series, int period) { return highestSeries(series, period, 0); }
RealSeries lowestSeries(SeriesView series, int period, size_t room);
inline RealSeries lowestSeries(SeriesView series, int period) { return lowestSeries(series, period, 0); }

// Mean of the window weighted 1, 2, ..., n from oldest to newest; no volume.
double vwapApprox(SeriesView series, int period);
RealSeries vwapApproxSeries(SeriesView series, int period, size_t room);
inline RealSeries vwapApproxSeries(SeriesView series, int period) { return vwapApproxSeries(series, period, 0); }

// Kaufman's adaptive average at every element.
RealSeries kamaSeries(SeriesView series, int erPeriod, int fastPeriod, int slowPeriod, size_t room);
inline RealSeries kamaSeries(SeriesView series, int erPeriod, int fastPeriod, int slowPeriod) {
  return kamaSeries(series, erPeriod, fastPeriod, slowPeriod, 0);
}
// The elements of kamaSeries written to out[0, size).
void kamaSeriesInto(SeriesView series, int erPeriod, int fastPeriod, int slowPeriod, double* out);
// Elements [from, size) of kamaSeries given its element from - 1
// (`previous`, unread for from 0), written to out[0, size - from): the same
// bits as the whole series has there.
void kamaSeriesFrom(SeriesView series, int erPeriod, int fastPeriod, int slowPeriod, size_t from, double previous,
                    double* out);

// Wilder's average directional index over bars; with fewer true ranges than
// the period it falls back to adxApprox of the closes.
double adx(SeriesView close, SeriesView high, SeriesView low, int period);
// One unsmoothed directional index of a single series' window.
double adxApprox(SeriesView series, int period);
// Choppiness index; a missing high or low element is taken from the close.
double chop(SeriesView close, SeriesView high, SeriesView low, int period);

// {"value": lastValue(series, fallback), "series": series}; the series is
// moved into the value, not copied.
Value indicatorSeriesValue(RealSeries series, double fallback = 0.0);
// The same around a real-series value, which the result shares.
Value sharedSeriesValue(const Value& series, double fallback = 0.0);

// {"upper", "middle", "lower"}, each an indicatorSeriesValue.
Value channelValue(RealSeries upper, RealSeries middle, RealSeries lower);
Value sharedChannelValue(const Value& upper, const Value& middle, const Value& lower);
// A channel of middle ± multiplier * width at every element.
Value bandsValue(RealSeries middle, RealSeries width, double multiplier);
// Elements [from, to) of that channel; `upper` may be `width` itself.
void fillBands(const double* middle, const double* width, double multiplier, double* upper, double* lower,
               size_t from, size_t to);

}  // namespace kw::indicators
