#pragma once

#include "foundation/value.h"

#include <QString>

#include <vector>

namespace kw {

// The replay's series of one symbol converted to typed lists, reconverted
// only when the runtime state holds a new list object or the list's length
// changed. Elements that do not read as numbers are dropped (negative times
// and non-finite reals too).
class BacktestChartSeriesCache {
 public:
  // Clears the cache when the symbol is another one.
  void ensureSymbol(const QString& symbol);
  const QString& symbol() const { return symbol_; }
  const std::vector<qint64>& timeSeries(const Value& value) { return time_.read(value); }
  const std::vector<double>& openSeries(const Value& value) { return open_.read(value); }
  const std::vector<double>& highSeries(const Value& value) { return high_.read(value); }
  const std::vector<double>& lowSeries(const Value& value) { return low_.read(value); }
  const std::vector<double>& closeSeries(const Value& value) { return close_.read(value); }
  void clear();

  // The replay's five series of a symbol as the runtime state holds them;
  // the closes under "backtest.close.", else the older "backtest.series.".
  struct Values {
    const Value& time;
    const Value& open;
    const Value& high;
    const Value& low;
    const Value& close;
  };
  static Values valuesOf(const Value& state, const QString& symbol);
  // The bars usable position by position: the shortest of the time and
  // close series and of the open, high and low ones that are not empty.
  static qsizetype barCount(qsizetype time, qsizetype close, qsizetype open, qsizetype high, qsizetype low);

  // The symbol's series read through the cache (ensureSymbol first).
  struct Series {
    const std::vector<qint64>& time;
    const std::vector<double>& open;
    const std::vector<double>& high;
    const std::vector<double>& low;
    const std::vector<double>& close;
    qsizetype barCount() const;
  };
  Series read(const Value& state, const QString& symbol);

  // The element rules, for readers without a cache.
  static std::vector<qint64> toIntSeries(const Value& value);
  static std::vector<double> toDoubleSeries(const Value& value);

 private:
  template <class T>
  struct Cached {
    Value source;  // the list converted last (shared, so its identity holds)
    qsizetype sourceLength = -1;
    std::vector<T> converted;
    const std::vector<T>& read(const Value& value);
    void clear() {
      source = Value();
      sourceLength = -1;
      converted.clear();
    }
  };

  QString symbol_;
  Cached<qint64> time_;
  Cached<double> open_, high_, low_, close_;
};

}  // namespace kw
