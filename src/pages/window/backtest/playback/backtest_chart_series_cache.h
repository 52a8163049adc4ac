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
