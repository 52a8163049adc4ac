#pragma once

// What a backtest step may see of the host's candle history: bundles per
// symbol and timeframe (built once per run), the last bar visible at the
// current base bar, and windows ending there, so nothing after the current
// bar is ever read. Also the substitute data used where no candles exist.
// Symbols must be normalised (normalizeSymbol).

#include "blueprint_core/models/blueprint_backtest_ohlcv_bundle.h"
#include "foundation/value.h"

#include <QString>

#include <array>
#include <memory>

namespace kw::runtime {

using BundlePtr = std::shared_ptr<const BacktestOhlcvBundle>;

// The requested timeframe (any value, taken as text, trimmed and
// lower-cased, so "1M" asks for one minute) unless it is empty, "runtime" or
// "context"; else `fallback`. Normalised either way.
QString resolveOhlcvTimeframe(const QString& fallback, const Value& requested);
// The base timeframe of the run: "backtest.interval", else "1m".
QString backtestBaseTimeframe(const Value& state);

// The bar opening times of the symbol, parsed once per run from
// "backtest.time.<symbol>" and kept under "runtime.backtest.timeline.<symbol>".
Value resolveBacktestParsedTimeline(Value& state, const QString& symbol);

// The symbol's bundle in the requested timeframe, built once and kept in the
// state; the empty bundle when there are no closes or times.
BundlePtr resolveBacktestOhlcvBundle(Value& state, const QString& symbol, const Value& requestedTimeframe);

// The last bundle bar that has closed by the end of the current base bar
// ("backtest.index"), -1 when none; an aggregated bar becomes visible in the
// base bar in which it closes. Cached for the current bar.
qint64 resolveBacktestBundleVisibleIndex(const BacktestOhlcvBundle& bundle, Value& state, const QString& symbol,
                                         const Value& requestedTimeframe);

// At most `count` values of a field ("open", "high", "low", "volume", any
// other name the closes) ending at the visible bar, as a real series; the
// same window object for every read at the same bar. A window is stamped
// (seriesStamp): read at a later bar, it is the earlier one moved on by the
// bars since, so a series node reading it extends by those bars alone.
Value resolveBacktestSeriesSlice(const QString& field, qint64 count, Value& state, const QString& symbol,
                                 const Value& timeframe = Value());
// The window `resolveBacktestSeriesSlice` gives, read in place: a reader
// that asks for the whole run at every bar would otherwise copy the run so
// far each time. Empty where the slice is.
struct BacktestSeriesWindow {
  BundlePtr bundle;  // keeps `values` alive
  const RealSeries* values = nullptr;
  qint64 from = 0;
  qint64 size = 0;
  // Element `index` of the window, or the fallback past its ends.
  double at(qint64 index, double fallback) const {
    return index >= 0 && index < size ? (*values)[static_cast<size_t>(from + index)] : fallback;
  }
};
BacktestSeriesWindow resolveBacktestSeriesWindow(const QString& field, qint64 count, Value& state,
                                                 const QString& symbol, const Value& timeframe = Value());
// The same over the bars' opening times, as an integer series.
Value resolveBacktestTimelineSlice(qint64 count, Value& state, const QString& symbol, const Value& timeframe);
// The five fields and the opening times of one candle read, each as its
// slice above would give it, with the bundle and visible bar resolved once.
// Each is read where the window cache holds it, for a reader that copies
// it where it goes: valid until the state's windows are read again (empty
// series, shared, while no bar is visible).
struct BacktestCandleWindows {
  const Value& close;
  const Value& open;
  const Value& high;
  const Value& low;
  const Value& volume;
  const Value& time;
};
// Values beside the window cache that held the windows a candle read gave
// at the last bar, one for each in BacktestCandleWindows' order (null: none),
// and that the caller writes again with the windows this read gives (a
// candle node's bundle in the state). A window held by the cache and its
// holder alone moves on in place, as one the cache holds alone does, and its
// holder sees it so. Only for holders that no other Value reaches.
using CandleWindowHolders = std::array<const Value*, 6>;
BacktestCandleWindows resolveBacktestCandleWindows(qint64 count, Value& state, const QString& symbol,
                                                   const Value& timeframe,
                                                   const CandleWindowHolders* holders = nullptr);

// Candles around a close series whose last bar opens in the current period
// of the timeframe: {"open", "high", "low", "close", "volume", "time"}.
Value buildSyntheticOhlcvFromClose(const RealSeries& close, qint64 stepTimeMs, const QString& timeframe);

// A deterministic price series of the symbol that repeats every 360 s.
RealSeries mockSeries(int count, qint64 stepTimeMs, const QString& symbol);
BacktestMockBar mockBar(qint64 stepTimeMs, const QString& symbol);
double mockPrice(qint64 stepTimeMs, const QString& symbol);

// In a backtest the close at "backtest.index" (clamped; the last when
// unreadable) of "backtest.series.<symbol>"; otherwise, or without one, the
// mock price.
double resolveBacktestOrMockPrice(qint64 stepTimeMs, const QString& runtimeMode, Value& state, const QString& symbol);

}  // namespace kw::runtime
