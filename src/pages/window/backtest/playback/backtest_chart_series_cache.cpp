#include "pages/window/backtest/playback/backtest_chart_series_cache.h"

#include "blueprint_app/services/backtest/blueprint_backtest_replay_stats.h"
#include "blueprint_core/models/blueprint_runtime_state_keys.h"

#include <algorithm>

#include <cmath>

namespace kw {
namespace {

// A value the runtime state holds as a series of numbers: a list, or one of
// Value's typed series.
bool isSeries(const Value& value) { return value.isList() || value.isRealSeries() || value.isIntSeries(); }

void appendInt(std::vector<qint64>& out, qint64 n) {
  if (n >= 0) out.push_back(n);
}

void appendReal(std::vector<double>& out, double d) {
  if (std::isfinite(d)) out.push_back(d);
}

}  // namespace

template <class T>
const std::vector<T>& BacktestChartSeriesCache::Cached<T>::read(const Value& value) {
  if (!isSeries(value)) {
    clear();
    return converted;
  }
  if (value.sameRef(source) && value.size() == sourceLength) return converted;
  if constexpr (std::is_same_v<T, qint64>) {
    converted = toIntSeries(value);
  } else {
    converted = toDoubleSeries(value);
  }
  source = value;
  sourceLength = value.size();
  return converted;
}

template struct BacktestChartSeriesCache::Cached<qint64>;
template struct BacktestChartSeriesCache::Cached<double>;

void BacktestChartSeriesCache::ensureSymbol(const QString& symbol) {
  if (symbol == symbol_) return;
  clear();
  symbol_ = symbol;
}

void BacktestChartSeriesCache::clear() {
  symbol_.clear();
  time_.clear();
  open_.clear();
  high_.clear();
  low_.clear();
  close_.clear();
}

BacktestChartSeriesCache::Values BacktestChartSeriesCache::valuesOf(const Value& state, const QString& symbol) {
  namespace keys = runtime::keys;
  const Value* close = state.find(keys::backtestClose(symbol));
  return {state.get(keys::backtestTime(symbol)), state.get(keys::backtestOpen(symbol)),
          state.get(keys::backtestHigh(symbol)), state.get(keys::backtestLow(symbol)),
          close ? *close : state.get(keys::backtestSeries(symbol))};
}

qsizetype BacktestChartSeriesCache::barCount(qsizetype time, qsizetype close, qsizetype open, qsizetype high,
                                             qsizetype low) {
  qsizetype n = std::min(time, close);
  for (const qsizetype other : {open, high, low})
    if (other > 0) n = std::min(n, other);
  return n;
}

qsizetype BacktestChartSeriesCache::Series::barCount() const {
  return BacktestChartSeriesCache::barCount(qsizetype(time.size()), qsizetype(close.size()), qsizetype(open.size()),
                                            qsizetype(high.size()), qsizetype(low.size()));
}

BacktestChartSeriesCache::Series BacktestChartSeriesCache::read(const Value& state, const QString& symbol) {
  ensureSymbol(symbol);
  const Values values = valuesOf(state, symbol);
  return {time_.read(values.time), open_.read(values.open), high_.read(values.high), low_.read(values.low),
          close_.read(values.close)};
}

std::vector<qint64> BacktestChartSeriesCache::toIntSeries(const Value& value) {
  std::vector<qint64> out;
  // A typed integer series is used as it is.
  if (value.isIntSeries()) return std::vector<qint64>(value.asIntSeries().begin(), value.asIntSeries().end());
  if (value.isRealSeries()) {
    out.reserve(value.asRealSeries().size());
    for (const double d : value.asRealSeries()) appendInt(out, backtest_replay::toInt(Value(d), -1));
    return out;
  }
  if (!value.isList()) return out;
  out.reserve(value.asList().size());
  for (const Value& item : value.asList()) appendInt(out, backtest_replay::toInt(item, -1));
  return out;
}

std::vector<double> BacktestChartSeriesCache::toDoubleSeries(const Value& value) {
  std::vector<double> out;
  // A typed real series is used as it is.
  if (value.isRealSeries()) return std::vector<double>(value.asRealSeries().begin(), value.asRealSeries().end());
  if (value.isIntSeries()) {
    out.reserve(value.asIntSeries().size());
    for (const qint64 n : value.asIntSeries()) out.push_back(double(n));
    return out;
  }
  if (!value.isList()) return out;
  out.reserve(value.asList().size());
  for (const Value& item : value.asList()) appendReal(out, backtest_replay::toDouble(item, std::nan("")));
  return out;
}

}  // namespace kw
