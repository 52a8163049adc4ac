#pragma once

#include <QString>

#include <optional>

namespace kw {

// Selects the trade lines of one chart.
struct TradeLineQuery {
  QString symbol;
  QString marketType;           // "Spot" or "Futures"
  std::optional<QString> mode;  // contract mode; absent or empty for spot

  // "FUTURES" after trimming, in any case; every other market is spot.
  bool isFutures() const { return marketType.trimmed().toUpper() == QLatin1String("FUTURES"); }

  bool operator==(const TradeLineQuery&) const = default;
};

}  // namespace kw
