#pragma once

// The kit table's benchmark set-up, shared by the benchmarks that measure
// beside it: eight columns of texts and numbers over order-history-like
// rows of a seeded walk.
#include "foundation/value.h"
#include "kit/widgets/tables/app_table_column.h"

#include <QStringList>

#include <cmath>
#include <random>
#include <vector>

namespace kw::bench {

inline const QStringList& appTableKeys() {
  static const QStringList k = {"symbol", "side", "type", "price", "quantity", "filled", "status", "time"};
  return k;
}

inline ValueList appTableRows(int count, quint64 seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> price(0.01, 70000);
  std::uniform_real_distribution<double> size(0.001, 50);
  const QStringList symbols = {"BTCUSDT", "ETHUSDT", "SOLUSDT", "DOGEUSDT", "XRPUSDT"};
  const QStringList statuses = {"FILLED", "CANCELED", "PARTIALLY_FILLED", "NEW"};
  ValueList rows;
  rows.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const double quantity = std::round(size(random) * 1000) / 1000;
    rows.push_back(Value::object({{"symbol", symbols[i % symbols.size()]},
                                  {"side", i % 3 ? "BUY" : "SELL"},
                                  {"type", i % 2 ? "LIMIT" : "MARKET"},
                                  {"price", std::round(price(random) * 100) / 100},
                                  {"quantity", quantity},
                                  {"filled", quantity / 2},
                                  {"status", statuses[i % statuses.size()]},
                                  {"time", 1'709'251'200'000 + qint64(i) * 60'000}}));
  }
  return rows;
}

// Numbers right-aligned, every column sortable.
inline std::vector<AppTableColumn> appTableColumns(double width) {
  std::vector<AppTableColumn> columns;
  for (const QString& key : appTableKeys()) {
    const bool number = key == "price" || key == "quantity" || key == "filled";
    columns.push_back({.title = key,
                       .key = key,
                       .width = width,
                       .alignment = (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       .sortable = true});
  }
  return columns;
}

}  // namespace kw::bench
