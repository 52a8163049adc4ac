#include "pages/window/backtest/playback/backtest_chart_series_cache.h"

namespace kw {

template <class T>
const std::vector<T>& BacktestChartSeriesCache::Cached<T>::read(const Value&) {
  return converted;
}

template struct BacktestChartSeriesCache::Cached<qint64>;
template struct BacktestChartSeriesCache::Cached<double>;

void BacktestChartSeriesCache::ensureSymbol(const QString& symbol) { symbol_ = symbol; }

void BacktestChartSeriesCache::clear() {}

std::vector<qint64> BacktestChartSeriesCache::toIntSeries(const Value&) { return {}; }

std::vector<double> BacktestChartSeriesCache::toDoubleSeries(const Value&) { return {}; }

}  // namespace kw
