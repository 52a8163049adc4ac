#pragma once
// Market data and the account as the gateway saw them at the start of a
// paper or live step. Backtest steps get the empty snapshot.
#include "foundation/value.h"
#include <QString>

namespace kw::runtime {

struct BlueprintRuntimeMarketSnapshot {
  Value prices = Value::map();          // normalised symbol -> last price (real)
  Value closeSeries = Value::map();     // ohlcvKey -> list of reals
  Value candlePayloads = Value::map();  // ohlcvKey -> {"open".."volume", "time"}
  Value account = Value::map();         // {"balance": {...}, "position": {...}}

  static BlueprintRuntimeMarketSnapshot empty() { return {}; }
  // Whether this is as empty() makes it: four empty maps.
  bool isEmpty() const {
    for (const Value* part : {&prices, &closeSeries, &candlePayloads, &account})
      if (!part->isMap() || part->size() != 0) return false;
    return true;
  }
  // "BTCUSDT|15m|200": the symbol upper-cased, the timeframe lower-cased.
  static QString ohlcvKey(const QString& timeframe, qint64 count, const QString& symbol);
};

}  // namespace kw::runtime
