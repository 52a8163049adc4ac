#pragma once
// Ticker batches over a market list of made-up symbols, as the stream
// service hands them on: every batch moves every row's price by up to half
// a percent (a seeded walk) and its 24-hour change with it.
#include "common/models/symbol_model.h"

#include <QString>

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

namespace kw::bench {

// `count` symbols, one in two quoted in USDT, the rest in BTC, ETH or
// FDUSD; `batches` batches of all of them.
inline std::vector<std::vector<SymbolModel>> marketTickerBatches(int count, int batches) {
  static const char* const kQuotes[] = {"USDT", "USDT", "USDT", "BTC", "ETH", "FDUSD"};
  std::mt19937_64 random(count);
  std::uniform_real_distribution<double> level(0.0001, 70000);
  std::uniform_real_distribution<double> step(-0.005, 0.005);
  std::vector<SymbolModel> rows;
  std::vector<double> open;
  rows.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    SymbolModel m;
    const QString base = QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
    const QString quote = QString::fromLatin1(kQuotes[i % std::size(kQuotes)]);
    m.symbol = base + quote;
    m.prefix = base;
    m.suffix = quote;
    m.latestPrice = std::round(level(random) * 1e4) / 1e4;
    m.priceChangePercent = 0;
    m.quoteVolume = 1e6;
    open.push_back(*m.latestPrice);
    rows.push_back(m);
  }
  std::vector<std::vector<SymbolModel>> out;
  for (int b = 0; b < batches; ++b) {
    for (size_t i = 0; i < rows.size(); ++i) {
      SymbolModel& m = rows[i];
      m.latestPrice = std::round(*m.latestPrice * (1 + step(random)) * 1e4) / 1e4;
      m.priceChangePercent = std::round((*m.latestPrice / open[i] - 1) * 1e4) / 100;
    }
    out.push_back(rows);
  }
  return out;
}

}  // namespace kw::bench
