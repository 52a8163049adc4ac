#pragma once
// Anchors place chart items in time: {"type": "time", "value": epoch ms,
// "snap": "nearest"}. Bars ago resolve against the best time axis the state
// offers: the backtest bar times of the primary symbol, else its live
// candles ("market.ohlcv.<symbol>.<interval>"), else the step time stepped
// back by the run interval. Missing or malformed axes never fail.
#include "foundation/value.h"

#include <QString>

#include <span>
#include <utility>
#include <vector>

namespace kw::runtime {

Value chartAnchorForTimestamp(qint64 timestampMs);
// The anchor at exactly `value` (no clamping). With copy-on-write the few
// anchors made last are handed out again: most items of a bar stand at the
// same few times, and a write into a shared anchor copies it first.
Value chartTimeAnchor(qint64 value);
// The anchor of `_resolveChartTimestampForBarsAgo`'s time, not clamped.
Value chartAnchorForBarsAgo(qint64 barsAgo, qint64 stepTimeMs, Value& state);
// A negative count means bars after the current one. Reading the backtest
// bar times leaves them stored as integers.
qint64 resolveChartTimestampForBarsAgo(qint64 barsAgo, qint64 stepTimeMs, Value& state);
// The same for two counts, as two calls in a row would give them, the state
// read once: a level, segment or box spans two bars at every bar.
std::pair<qint64, qint64> resolveChartTimestampsForBarsAgo(qint64 first, qint64 second, qint64 stepTimeMs,
                                                           Value& state);

// The interval text of the live-candle keys: "context.interval", else
// "backtest.interval", else "1m", trimmed and lower-cased except a unit
// "M" (months), which keeps its capital as the candle writers keep it.
QString resolveChartLiveInterval(const Value& state);
// The live candle open times of the symbol; unreadable or negative times
// are dropped.
std::vector<qint64> resolveChartLiveTimeline(const QString& symbol, const Value& state);
// One field ("high", "low", ...) of the live candles; non-finite values
// are dropped.
std::vector<double> resolveChartLiveOhlcvSeries(const QString& field, const QString& symbol, const Value& state);
// The index of the first time equal to `timestampMs`, else of the first
// nearest one; -1 for no times.
qint64 resolveChartSeriesIndexForTimestamp(qint64 timestampMs, std::span<const qint64> times);
// The same index among the bar times of a value holding an integer series
// (-1 for another value or no times). A run's bar times are seeded once and
// strictly increasing: with copy-on-write, once a series is seen to be so, a
// binary search finds what the scan would, so a fill late in a year costs
// what one early does. Without copy-on-write every call scans.
qint64 resolveChartBarIndexForTimestamp(qint64 timestampMs, const Value& barTimes);

}  // namespace kw::runtime
